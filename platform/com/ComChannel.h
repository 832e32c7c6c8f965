// The framed call channel between a client and a local server started with -Embedding.
// Every frame is a 32-bit little-endian length followed by its bytes. A client's frames
// are requests (create an object of a class id, or call a method by dispid with typed
// arguments); every request is answered by one reply frame (HRESULT, an optional out value,
// the error text). Texts travel as UTF-16 units, as BSTRs do.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace com {

constexpr win::HRESULT E_UNEXPECTED = win::HRESULT(0x8000FFFF);
constexpr win::HRESULT REGDB_E_CLASSNOTREG = win::HRESULT(0x80040154);
constexpr win::HRESULT CO_E_SERVER_EXEC_FAILURE = win::HRESULT(0x80080005);
constexpr win::HRESULT DISP_E_MEMBERNOTFOUND = win::HRESULT(0x80020003);
constexpr win::HRESULT DISP_E_TYPEMISMATCH = win::HRESULT(0x80020005);
constexpr win::HRESULT DISP_E_BADPARAMCOUNT = win::HRESULT(0x8002000E);
// The elevation prompt was refused (ERROR_CANCELLED as an HRESULT).
constexpr win::HRESULT HRESULT_ERROR_CANCELLED = win::HRESULT(0x800704C7);

// The variant types a call carries.
enum class VarType : uint8_t { Empty = 0, UI4 = 1, BSTR = 2, Bool = 3, UI8 = 4, I4 = 5 };

// One typed argument or out value.
struct Variant {
    VarType Type = VarType::Empty;
    uint64_t Number = 0;   // UI4, UI8, I4 (as its 32 bits) and Bool (0 or 1)
    std::u16string Text;   // BSTR

    static Variant FromUI4(uint32_t v) { return {VarType::UI4, v, {}}; }
    static Variant FromUI8(uint64_t v) { return {VarType::UI8, v, {}}; }
    static Variant FromI4(int32_t v) { return {VarType::I4, uint32_t(v), {}}; }
    static Variant FromBool(bool v) { return {VarType::Bool, v ? 1u : 0u, {}}; }
    static Variant FromBSTR(std::u16string v) { return {VarType::BSTR, 0, std::move(v)}; }
    int32_t AsI4() const { return int32_t(uint32_t(Number)); }
    bool operator==(const Variant&) const = default;
};

enum class Operation : uint32_t { Create = 1, Invoke = 2 };

struct Request {
    Operation Op = Operation::Invoke;
    std::u16string ClassId;       // Create
    int32_t DispId = 0;           // Invoke
    std::vector<Variant> Args;    // Invoke
};

struct Reply {
    win::HRESULT Result = win::S_OK;
    Variant Out;
    std::u16string ErrorText;
};

// The largest frame either side accepts; a longer announced length ends the channel.
constexpr uint32_t kMaxFrame = 16u << 20;

std::string EncodeRequest(const Request& request);
std::string EncodeReply(const Reply& reply);
// Nothing for a payload that is cut short or carries an unknown type or operation.
std::optional<Request> DecodeRequest(const std::string& payload);
std::optional<Reply> DecodeReply(const std::string& payload);

// Whole-frame transfer on a descriptor (a pipe or a socket; no SIGPIPE is raised). False
// when the peer is gone or the frame is malformed.
bool WriteFrame(int fd, const std::string& payload);
// Nothing at the end of the channel or on a malformed length.
std::optional<std::string> ReadFrame(int fd);

} // namespace com
