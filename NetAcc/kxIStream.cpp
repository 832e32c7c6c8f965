/*
 * Reads one text line at a time and leaves the stream right behind it. ReadLine hands socket
 * streams to their connection; for others it measures the stream, and ScanLine goes through the
 * bytes in chunks, letting FindLineEnd look for CR, LF or CR LF in each. The line is returned
 * without its end mark, and a last line without one ends with the stream. LogLine and
 * ParseStreamReply pass text to the connection and do nothing for streams other than TkxTCPStream.
 */
#include "NetAcc/kxIStream.h"

#include "NetAcc/kxNetAccProfile.h"
#include "NetAcc/kxTCPConnection.h"
#include "Runtime/kxException.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kChunkSize = 2048;

constinit const vcl::TResStringRec SEndOfStream{"end of stream: %s at %d"};

// Reads the line from Data (the bytes from the start position to the end of the stream),
// chunk by chunk as FindLineEnd sees them, and answers the bytes consumed. A CR that ends
// a chunk is joined with an LF that begins the next, so CR LF is one line end wherever
// the chunks fall.
template <class ReadChunk>
int64_t ScanLine(int64_t Available, int32_t Maximum, std::string& Line, ReadChunk&& Read) {
    int64_t taken = 0;
    bool found = false;
    char chunk[kChunkSize + 1];
    while (taken < Available && !found) {
        int32_t n = int32_t(std::min<int64_t>(kChunkSize, Available - taken));
        bool more = taken + n < Available;
        // One byte beyond the chunk, when there is one, to see an LF after a final CR.
        const char* data = Read(taken, n + (more ? 1 : 0), chunk);
        int32_t consumed = n;
        int32_t length = FindLineEnd(data, consumed, found);
        if (found && data[length] == '\r' && consumed == n && more && data[n] == '\n')
            ++consumed;
        // A line longer than Maximum is cut and its rest stays for the next call: with Maximum 10,
        // a line of 14 characters gives 10 and then 4. A line of just Maximum characters still
        // takes its end mark with it. Zero or less means no limit.
        if (Maximum > 0 && int64_t(Line.size()) + length > Maximum) {
            length = Maximum - int32_t(Line.size());
            found = true;
            consumed = length;
        }
        Line.append(data, size_t(length));
        taken += consumed;
    }
    return taken;
}

} // namespace

// ChunkLength goes in as the bytes to search and comes out as the bytes consumed; the result is
// the length of the text. For "ab", CR, LF, "cd" that is 2, with ChunkLength 4. Without a line end
// Found is left untouched, so the caller must clear it first.
int32_t FindLineEnd(const char* Chunk, int32_t& ChunkLength, bool& Found) {
    const int32_t n = ChunkLength;
    const char* lf = static_cast<const char*>(std::memchr(Chunk, '\n', size_t(n)));
    // Searches only up to the LF, as a CR behind it cannot end this line.
    const char* cr = static_cast<const char*>(std::memchr(Chunk, '\r', size_t(lf ? lf - Chunk : n)));
    if (cr) {
        int32_t i = int32_t(cr - Chunk);
        Found = true;
        ChunkLength = (i + 1 < n && Chunk[i + 1] == '\n') ? i + 2 : i + 1;
        return i;
    }
    if (lf) {
        int32_t i = int32_t(lf - Chunk);
        Found = true;
        ChunkLength = i + 1;
        return i;
    }
    return n;
}

int64_t ReadMemoryLine(const char* Data, int64_t Available, int32_t Maximum, std::string& Line) {
    return ScanLine(Available, Maximum, Line, [Data](int64_t at, int32_t, char*) { return Data + at; });
}

std::string ReadLine(vcl::TStream* Stream, int32_t Maximum, bool RaiseAtEnd, bool Log) {
    if (auto* tcp = dynamic_cast<TkxTCPStream*>(Stream)) {
        // Log matters in this profile alone; elsewhere the logged read is used regardless.
        if (IsComServerProfile() && !Log)
            return tcp->Connection->ReadLineFromSocket("\n", -1, Maximum);
        return tcp->Connection->ReadLineLogged("\n", -1, Maximum);
    }
    int64_t position = Stream->Seek(0, vcl::soCurrent);
    int64_t size = Stream->Seek(0, vcl::soEnd);
    Stream->Seek(position, vcl::soBeginning);
    if (position >= size) {
        if (RaiseAtEnd)
            throw EkxEndOfStream(vcl::Format(vcl::LoadResString(SEndOfStream), {Stream->ClassName(), position}));
        return {};
    }
    std::string line;
    int64_t available = size - position;
    int64_t taken;
    if (auto* memory = dynamic_cast<vcl::TMemoryStream*>(Stream)) {
        // Memory is scanned in place.
        taken = ReadMemoryLine(reinterpret_cast<const char*>(memory->Memory()) + position, available, Maximum, line);
    } else {
        taken = ScanLine(available, Maximum, line, [Stream, position](int64_t at, int32_t count, char* buffer) {
            // Needed before each chunk, since the last read may have gone one byte beyond its own.
            Stream->Seek(position + at, vcl::soBeginning);
            int32_t got = Stream->Read(buffer, count);
            // A short read is filled up with zero bytes, so the scan does not see uninitialised
            // ones.
            std::memset(buffer + got, 0, size_t(count - got));
            return static_cast<const char*>(buffer);
        });
    }
    Stream->Seek(position + taken, vcl::soBeginning);
    return line;
}

void LogLine(vcl::TStream* Stream, int32_t Direction, const std::string& Text) {
    auto* tcp = dynamic_cast<TkxTCPStream*>(Stream);
    if (!tcp)
        return;
    // Only this direction gets the line end added; replies are passed on unchanged.
    if (Direction == 0 && tcp->Connection->Intercept0)
        tcp->Connection->Intercept0->InterceptLine(Text + "\r\n");
    else if (Direction == 1 && tcp->Connection->Intercept1)
        tcp->Connection->Intercept1->InterceptReply(Text);
}

void ParseStreamReply(vcl::TStream* Stream, const std::string& Tag, const std::string& Line) {
    if (auto* tcp = dynamic_cast<TkxTCPStream*>(Stream))
        tcp->Connection->Reply.ParseReplyLine(Tag, Line);
}
