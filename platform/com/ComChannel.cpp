/*
 * Converts requests and replies to and from flat byte strings, and moves such strings over a
 * descriptor one frame at a time. Each encoder appends its fields in a fixed order without names
 * or markers, so the matching decoder has to read them back in exactly that order. A sender
 * encodes and then calls WriteFrame; a receiver hands what ReadFrame returns to a decoder. No
 * state is kept between calls, so after a partly transferred frame the two sides no longer agree
 * on where the next one starts.
 */
#include "platform/com/ComChannel.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace com {
namespace {

// The shifts fix the byte order whatever the host uses: 0x01020304 is stored as 04 03 02 01.
class Writer {
public:
    void U8(uint8_t v) { Bytes.push_back(char(v)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    // The prefix counts UTF-16 units, not bytes: a text of two units takes 4 + 2 * 2 = 8 bytes.
    void Text(const std::u16string& t) {
        U32(uint32_t(t.size()));
        for (char16_t c : t) {
            U8(uint8_t(c));
            U8(uint8_t(c >> 8));
        }
    }
    // The type byte goes first because Reader::Value needs it to know how much follows: nothing
    // for Empty, one byte for Bool, eight for UI8.
    void Value(const Variant& v) {
        U8(uint8_t(v.Type));
        switch (v.Type) {
        case VarType::Empty: break;
        case VarType::UI4:
        case VarType::I4: U32(uint32_t(v.Number)); break;
        case VarType::Bool: U8(v.Number ? 1 : 0); break;
        case VarType::UI8: U64(v.Number); break;
        case VarType::BSTR: Text(v.Text); break;
        }
    }
    std::string Bytes;
};

// Every read fails once the payload is exhausted; the decoders check Ok at the end.
class Reader {
public:
    explicit Reader(const std::string& bytes) : FBytes(bytes) {}
    uint8_t U8() {
        if (FPos >= FBytes.size()) {
            Ok = false;
            return 0;
        }
        return uint8_t(FBytes[FPos++]);
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    uint64_t U64() {
        uint64_t low = U32();
        return low | (uint64_t(U32()) << 32);
    }
    std::u16string Text() {
        uint32_t n = U32();
        // Dividing the remaining bytes, instead of doubling n, cannot overflow. The test precedes
        // the allocation, so a false count never reserves memory: with 10 bytes left, n may be at
        // most 5.
        if (!Ok || n > (FBytes.size() - FPos) / 2) {
            Ok = false;
            return {};
        }
        std::u16string t(n, u'\0');
        for (auto& c : t) {
            uint16_t low = U8();
            c = char16_t(low | (uint16_t(U8()) << 8));
        }
        return t;
    }
    Variant Value() {
        Variant v;
        uint8_t tag = U8();
        // A new type numbered after I4 must raise this bound, or its values are refused here.
        if (tag > uint8_t(VarType::I4)) {
            Ok = false;
            return v;
        }
        v.Type = VarType(tag);
        switch (v.Type) {
        case VarType::Empty: break;
        case VarType::UI4:
        case VarType::I4: v.Number = U32(); break;
        case VarType::Bool: v.Number = U8() ? 1 : 0; break;
        case VarType::UI8: v.Number = U64(); break;
        case VarType::BSTR: v.Text = Text(); break;
        }
        return v;
    }
    bool AtEnd() const { return FPos == FBytes.size(); }
    bool Ok = true;

private:
    // Only a reference is held, so the payload must outlive the reader.
    const std::string& FBytes;
    size_t FPos = 0;
};

// send works on sockets only, so WriteAll has to know which kind of descriptor it was given.
bool IsSocket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool WriteAll(int fd, const char* data, size_t size) {
    bool socket = IsSocket(fd);
    while (size > 0) {
        ssize_t n = socket ? send(fd, data, size, MSG_NOSIGNAL) : write(fd, data, size);
        // An interrupted call has transferred nothing, so the same range is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, char* data, size_t size) {
    while (size > 0) {
        ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed its end, possibly in the middle of a frame.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

std::string EncodeRequest(const Request& request) {
    Writer w;
    w.U32(uint32_t(request.Op));
    if (request.Op == Operation::Create) {
        w.Text(request.ClassId);
    } else {
        w.U32(uint32_t(request.DispId));
        w.U32(uint32_t(request.Args.size()));
        for (const auto& a : request.Args)
            w.Value(a);
    }
    return w.Bytes;
}

std::string EncodeReply(const Reply& reply) {
    Writer w;
    w.U32(uint32_t(reply.Result));
    w.Value(reply.Out);
    w.Text(reply.ErrorText);
    return w.Bytes;
}

std::optional<Request> DecodeRequest(const std::string& payload) {
    Reader r(payload);
    Request request;
    uint32_t op = r.U32();
    if (op == uint32_t(Operation::Create)) {
        request.Op = Operation::Create;
        request.ClassId = r.Text();
    } else if (op == uint32_t(Operation::Invoke)) {
        request.Op = Operation::Invoke;
        request.DispId = int32_t(r.U32());
        uint32_t count = r.U32();
        // Each argument takes at least its type byte.
        if (count > payload.size())
            return std::nullopt;
        // Stops after the first argument that fails to decode: a count of 50 with two arguments
        // present ends at the third, and the check below discards the whole request.
        for (uint32_t i = 0; i < count && r.Ok; ++i)
            request.Args.push_back(r.Value());
    } else {
        return std::nullopt;
    }
    // Bytes left over after the last field also make the request invalid.
    if (!r.Ok || !r.AtEnd())
        return std::nullopt;
    return request;
}

std::optional<Reply> DecodeReply(const std::string& payload) {
    Reader r(payload);
    Reply reply;
    reply.Result = win::HRESULT(r.U32());
    reply.Out = r.Value();
    reply.ErrorText = r.Text();
    if (!r.Ok || !r.AtEnd())
        return std::nullopt;
    return reply;
}

bool WriteFrame(int fd, const std::string& payload) {
    // Refusing before the first byte is sent leaves the channel in step for further frames.
    if (payload.size() > kMaxFrame)
        return false;
    Writer w;
    w.U32(uint32_t(payload.size()));
    w.Bytes += payload;
    return WriteAll(fd, w.Bytes.data(), w.Bytes.size());
}

std::optional<std::string> ReadFrame(int fd) {
    unsigned char head[4];
    if (!ReadAll(fd, reinterpret_cast<char*>(head), 4))
        return std::nullopt;
    uint32_t size = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    if (size > kMaxFrame)
        return std::nullopt;
    // A length of 0 gives an empty payload without reading further; both decoders then reject it.
    std::string payload(size, '\0');
    if (!ReadAll(fd, payload.data(), size))
        return std::nullopt;
    return payload;
}

} // namespace com
