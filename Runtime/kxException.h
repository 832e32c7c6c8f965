// The runtime's exception tree, rooted at EkxException, and the text of the last system
// error. The raising routines choose the (German) messages; the classes only carry them.
#pragma once

#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class EkxException : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

class EkxShellExecError : public EkxException {
public:
    using EkxException::EkxException;
};

class EkxDateTimeError : public EkxException {
public:
    using EkxException::EkxException;
};

class EkxJPEGException : public EkxException {
public:
    using EkxException::EkxException;
};

class EkxMessageException : public EkxException {
public:
    using EkxException::EkxException;
};

class EkxCanNotCreateMessagePart : public EkxMessageException {
public:
    using EkxMessageException::EkxMessageException;
};

class EkxTCPConnectionError : public EkxException {
public:
    using EkxException::EkxException;
};

class EkxNotEnoughDataInBuffer : public EkxTCPConnectionError {
public:
    using EkxTCPConnectionError::EkxTCPConnectionError;
};

class EkxNotConnected : public EkxTCPConnectionError {
public:
    using EkxTCPConnectionError::EkxTCPConnectionError;
};

class EkxEndOfStream : public EkxException {
public:
    using EkxException::EkxException;
};

class EkxStackError : public EkxException {
public:
    using EkxException::EkxException;
};

class EkxStackSetSizeExceeded : public EkxStackError {
public:
    using EkxStackError::EkxStackError;
};

class EkxInvalidServiceName : public EkxException {
public:
    using EkxException::EkxException;
};

// A failed socket call with its Winsock error code.
class EkxSocketError : public EkxException {
public:
    using EkxException::EkxException;

    // The message as given, with the code beside it.
    static EkxSocketError CreateError(int32_t Code, std::string Message);

    int32_t ErrorCode() const { return FErrorCode; }

private:
    int32_t FErrorCode = 0;
};

// Winsock could not be loaded or bound. The message is "Title: SystemMessage", or the
// title alone for code 0.
class EkxWinsockStubError : public EkxException {
public:
    using EkxException::EkxException;

    static EkxWinsockStubError CreateWin32Error(int32_t Code, std::string_view Format, vcl::TVarRecs Args);
    static EkxWinsockStubError CreateWin32Error(int32_t Code, std::string_view Format,
                                                std::initializer_list<vcl::TVarRec> Args);

    int32_t ErrorCode() const { return FErrorCode; }
    const std::string& SystemMessage() const { return FSystemMessage; }
    const std::string& Title() const { return FTitle; }

private:
    int32_t FErrorCode = 0;
    std::string FSystemMessage;
    std::string FTitle;
};

class EkxRegistryError : public EkxException {
public:
    using EkxException::EkxException;

    // The resource text formatted with Args.
    static EkxRegistryError CreateResFmt(const vcl::TResStringRec& ResourceString, vcl::TVarRecs Args);
    static EkxRegistryError CreateResFmt(const vcl::TResStringRec& ResourceString,
                                         std::initializer_list<vcl::TVarRec> Args);
};

// The system's text for the calling thread's last error code; empty when that code is 0.
std::string LastSysErrorMessage();
