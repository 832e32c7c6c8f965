// The class library's COM errors: a failed call's result code, and an error a COM server
// reported with its source.
#pragma once

#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <string>

namespace vcl {

class EOleError : public Exception {
public:
    using Exception::Exception;
};

// A failed COM call with its result code (HRESULT).
class EOleSysError : public EOleError {
public:
    EOleSysError(std::string Message, int32_t ErrorCode, int HelpContext = 0);
    int32_t ErrorCode() const { return FErrorCode; }
    void SetErrorCode(int32_t Value) { FErrorCode = Value; }

private:
    int32_t FErrorCode;
};

// An error a COM server reported, with the server's name for its source and a help file.
class EOleException : public EOleSysError {
public:
    EOleException(std::string Message, int32_t ErrorCode, std::string Source, std::string HelpFile = {},
                  int HelpContext = 0);
    const std::string& Source() const { return FSource; }
    const std::string& HelpFile() const { return FHelpFile; }

private:
    std::string FSource;
    std::string FHelpFile;
};

} // namespace vcl
