// The framed call channel between a client and a local server started with -Embedding.
// Every frame is a 32-bit little-endian length followed by its bytes. A client's frames
// are requests (create an object of a class id, or call a method by dispid with typed
// arguments); every request is answered by one reply frame (HRESULT, an optional out value,
// the error text). Texts travel as UTF-16 units, as BSTRs do.
#pragma once

#include "platform/vcl/ComObj.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace com {

using vcl::DISP_E_BADPARAMCOUNT;
using vcl::DISP_E_MEMBERNOTFOUND;
using vcl::DISP_E_TYPEMISMATCH;
using vcl::E_UNEXPECTED;
constexpr win::HRESULT REGDB_E_CLASSNOTREG = win::HRESULT(0x80040154);
constexpr win::HRESULT CO_E_SERVER_EXEC_FAILURE = win::HRESULT(0x80080005);
// The elevation prompt was refused (ERROR_CANCELLED as an HRESULT).
constexpr win::HRESULT HRESULT_ERROR_CANCELLED = win::HRESULT(0x800704C7);

// The channel carries the automation calls' values as they are.
using VarType = vcl::TComVarType;
using Variant = vcl::TComValue;
using Reply = vcl::TComResult;

enum class Operation : uint32_t { Create = 1, Invoke = 2 };

struct Request {
    Operation Op = Operation::Invoke;
    std::u16string ClassId;       // Create
    int32_t DispId = 0;           // Invoke
    std::vector<Variant> Args;    // Invoke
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
