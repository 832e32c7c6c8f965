/*
 * Checks ReadLine on two kinds of stream, and the bookkeeping of TkxSimpleBuffer. The line table
 * runs each case over a memory stream and over PlainStream, which must give the same lines
 * although they are read by different paths. A second test feeds random input rich in line ends
 * and rebuilds it from the pieces, so that no byte is lost, doubled or changed. The loops stop
 * when the position reaches the size, so they rely on ReadLine moving forward with each call.
 */
#include "NetAcc/kxIStream.h"
#include "NetAcc/kxTCPConnection.h"
#include "Runtime/kxException.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A file-like stream that is no memory stream, so the chunked read path is taken.
class PlainStream : public vcl::TStream {
public:
    explicit PlainStream(std::string data) : FData(std::move(data)) {}
    int32_t Read(void* Buffer, int32_t Count) override {
        // Gives at most what is left: with 10 bytes and position 8, a request for 2048 returns 2.
        // After a seek beyond the end the difference is negative and is raised to 0, so nothing is
        // copied.
        int32_t n = int32_t(std::clamp<int64_t>(int64_t(FData.size()) - FPos, 0, Count));
        std::memcpy(Buffer, FData.data() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t Offset, vcl::TSeekOrigin Origin) override {
        FPos = Origin == vcl::soEnd ? int64_t(FData.size()) + Offset : Origin == vcl::soCurrent ? FPos + Offset : Offset;
        return FPos;
    }

private:
    std::string FData;
    int64_t FPos = 0;
};

// The position and not an empty result ends the loop, because an empty line is a valid result. A
// line end at the very end of the input adds no further line: "one\r\ntwo\r\n" gives two.
std::vector<std::string> AllLines(vcl::TStream& stream, int32_t maximum) {
    std::vector<std::string> lines;
    while (stream.Position() < stream.Size())
        lines.push_back(ReadLine(&stream, maximum, false));
    return lines;
}

struct LineCase {
    const char* Name;
    std::string Input;
    int32_t Maximum;
    std::vector<std::string> Lines;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.Name;
}

class ReadLines : public testing::TestWithParam<std::tuple<LineCase, bool>> {};

TEST_P(ReadLines, GiveEachLineOnce) {
    const auto& [c, memory] = GetParam();
    std::unique_ptr<vcl::TStream> stream;
    if (memory)
        stream = std::make_unique<vcl::TStringStream>(c.Input);
    else
        stream = std::make_unique<PlainStream>(c.Input);
    EXPECT_EQ(AllLines(*stream, c.Maximum), c.Lines);
}

const std::string k2047(2047, 'a');
const std::string k5000(5000, 'b');

// A maximum cuts a long line without losing any of it: 25 characters at 10 give 10, 10 and 5. Zero
// and negative values mean no limit. The 5000 bytes of k5000 are longer than two chunks of 2048,
// so that line has to be put together from several reads.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadLines,
    testing::Combine(
        testing::Values(LineCase{"two_crlf_lines", "one\r\ntwo\r\n", -1, {"one", "two"}},
                        LineCase{"mixed_line_ends", "a\nb\r\nc\rd", -1, {"a", "b", "c", "d"}},
                        LineCase{"long_line_without_end", k5000, -1, {k5000}},
                        LineCase{"maximum_cuts_pieces", std::string(25, 'x'), 10,
                                 {std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}},
                        LineCase{"maximum_zero_means_no_limit", "abc\r\n", 0, {"abc"}},
                        // The CR is byte 2048 and the LF byte 2049: one line end.
                        LineCase{"crlf_across_the_chunk_edge", k2047 + "\r\nnext\r\n", -1, {k2047, "next"}},
                        LineCase{"empty_lines_are_lines", "\r\n\r\nx", -1, {"", "", "x"}}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<LineCase, bool>>& info) {
        return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "_memory" : "_plain");
    });

TEST(ReadLineEnd, EmptyTextThenTheRaiseWithClassAndPosition) {
    vcl::TMemoryStream stream;
    stream.Write("x\r\n", 3);
    stream.SetPosition(0);
    EXPECT_EQ(ReadLine(&stream, -1, true), "x");
    // With false the end of the stream looks just like an empty line; a caller has to compare
    // position and size to tell them apart.
    EXPECT_EQ(ReadLine(&stream, -1, false), "");
    EXPECT_EQ(stream.Position(), 3);
    try {
        ReadLine(&stream, -1, true);
        FAIL() << "no end of stream";
    } catch (const EkxEndOfStream& e) {
        EXPECT_EQ(e.Message(), "end of stream: TMemoryStream at 3");
    }
    vcl::TMemoryStream empty;
    EXPECT_EQ(ReadLine(&empty, 5, false), "");
    EXPECT_THROW(ReadLine(&empty, 5, true), EkxEndOfStream);
}

// Random bytes rich in line ends, random maxima: every call moves on, and the pieces with
// the line ends they consumed give the input back.
TEST(ReadLineProperty, PiecesAndLineEndsRebuildTheInput) {
    std::mt19937 random(42);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', 'z'};
    for (int round = 0; round < 300; ++round) {
        std::string input(size_t(random() % 6000), '\0');
        for (char& c : input)
            c = alphabet[random() % sizeof(alphabet)];
        // Gives -5 to 34, so a few rounds run without a limit and most cut lines into short
        // pieces.
        int32_t maximum = int32_t(random() % 40) - 5;
        for (bool memory : {true, false}) {
            std::unique_ptr<vcl::TStream> stream;
            if (memory)
                stream = std::make_unique<vcl::TStringStream>(input);
            else
                stream = std::make_unique<PlainStream>(input);
            std::string rebuilt;
            while (stream->Position() < stream->Size()) {
                int64_t before = stream->Position();
                std::string line = ReadLine(stream.get(), maximum, false);
                int64_t after = stream->Position();
                // An ASSERT, since a call that did not move on would keep this loop running for
                // ever.
                ASSERT_GT(after, before);
                ASSERT_EQ(input.compare(size_t(before), line.size(), line), 0);
                if (maximum > 0) {
                    ASSERT_LE(int32_t(line.size()), maximum);
                }
                // What lies between the end of the piece and the new position. For "ab\r\nz" the
                // piece is "ab" and the position goes from 0 to 4, so "\r\n" was consumed. A piece
                // cut by the maximum may consume nothing, and no call may swallow more than one
                // line end.
                std::string consumed = input.substr(size_t(before) + line.size(), size_t(after - before) - line.size());
                ASSERT_TRUE(consumed.empty() || consumed == "\r" || consumed == "\n" || consumed == "\r\n")
                    << "round " << round;
                rebuilt += line + consumed;
            }
            ASSERT_EQ(rebuilt, input);
        }
    }
}

TEST(SimpleBuffer, ExtractAndRemove) {
    std::vector<int32_t> removed;
    TkxSimpleBuffer buffer([&](TkxSimpleBuffer*, int32_t n) { removed.push_back(n); });
    buffer.Write("abcdef", 6);
    EXPECT_THROW(buffer.Extract(7), EkxNotEnoughDataInBuffer);
    EXPECT_EQ(buffer.Size(), 6);
    EXPECT_EQ(buffer.Extract(2), "ab");
    // After an extract the rest moves to the front, so Memory points at the first byte not yet
    // taken.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Memory()), 4), "cdef");
    EXPECT_THROW(buffer.Remove(5), EkxNotEnoughDataInBuffer);
    buffer.Remove(4);
    EXPECT_EQ(buffer.Size(), 0);
    // The callback hears of each successful removal, by Extract (2) and by Remove (4). The two
    // calls that asked for too much raised, removed nothing and reported nothing.
    EXPECT_EQ(removed, (std::vector<int32_t>{2, 4}));
}

} // namespace
