// libFuzzer target of the stream line reader: a memory stream and a plain stream read line
// by line with a maximum from the first byte; every call moves on, and the lines with the
// line ends they consumed give the input back.
#include "NetAcc/kxIStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

class PlainStream : public vcl::TStream {
public:
    explicit PlainStream(std::string data) : FData(std::move(data)) {}
    int32_t Read(void* Buffer, int32_t Count) override {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    int32_t maximum = int32_t(Data[0]) - 8;
    std::string input(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<vcl::TStream> stream;
        if (kind == 0)
            stream = std::make_unique<vcl::TStringStream>(input);
        else
            stream = std::make_unique<PlainStream>(input);
        std::string rebuilt;
        while (stream->Position() < stream->Size()) {
            int64_t before = stream->Position();
            std::string line = ReadLine(stream.get(), maximum, false);
            int64_t after = stream->Position();
            if (after <= before || (maximum > 0 && int32_t(line.size()) > maximum))
                std::abort();
            rebuilt += input.substr(size_t(before), size_t(after - before));
            if (input.compare(size_t(before), line.size(), line) != 0)
                std::abort();
        }
        if (rebuilt != input)
            std::abort();
    }
    return 0;
}
