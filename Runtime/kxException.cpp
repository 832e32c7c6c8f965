/*
 * Builds the exceptions that carry an error code or a formatted resource text, and fetches the
 * last system error's text. The factories return the exception by value and leave throwing it to
 * the caller; the overloads taking a braced list wrap it and call the main one.
 */
#include "Runtime/kxException.h"

#include "platform/win/Kernel.h"

EkxSocketError EkxSocketError::CreateError(int32_t Code, std::string Message) {
    EkxSocketError e(std::move(Message));
    e.FErrorCode = Code;
    return e;
}

EkxWinsockStubError EkxWinsockStubError::CreateWin32Error(int32_t Code, std::string_view Format, vcl::TVarRecs Args) {
    std::string title = vcl::Format(Format, Args);
    std::string systemMessage;
    std::string message = title;
    // Code 0 means there is no system text to add, so message and title stay equal and
    // FSystemMessage empty.
    if (Code != 0) {
        systemMessage = vcl::SysErrorMessage(static_cast<uint32_t>(Code));
        message += ": " + systemMessage;
    }
    EkxWinsockStubError e(std::move(message));
    e.FErrorCode = Code;
    e.FSystemMessage = std::move(systemMessage);
    e.FTitle = std::move(title);
    return e;
}

EkxWinsockStubError EkxWinsockStubError::CreateWin32Error(int32_t Code, std::string_view Format,
                                                          std::initializer_list<vcl::TVarRec> Args) {
    return CreateWin32Error(Code, Format, vcl::TVarRecs(Args.begin(), Args.size()));
}

EkxRegistryError EkxRegistryError::CreateResFmt(const vcl::TResStringRec& ResourceString, vcl::TVarRecs Args) {
    return EkxRegistryError(vcl::Format(vcl::LoadResString(ResourceString), Args));
}

EkxRegistryError EkxRegistryError::CreateResFmt(const vcl::TResStringRec& ResourceString,
                                                std::initializer_list<vcl::TVarRec> Args) {
    return CreateResFmt(ResourceString, vcl::TVarRecs(Args.begin(), Args.size()));
}

std::string LastSysErrorMessage() {
    // Read once and first, because later system calls may overwrite the thread's code.
    const win::DWORD code = win::GetLastError();
    if (code == 0)
        return {};
    return vcl::SysErrorMessage(code);
}
