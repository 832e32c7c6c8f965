/*
 * Loads Winsock and starts it at initialisation, and stops and unloads it at finalisation.
 * GUnitWinsock and GUnitStarted record how far the start got, so the finalisation undoes just that
 * and has no effect when run again. The mail tables are constant data beside this.
 */
#include "NetAcc/kxEMailUtils.h"

#include "platform/win/Module.h"
#include "platform/win/Winsock.h"

const std::vector<std::string_view> MailProviderNames = {"Provider A", "provider-b.example"};
const std::vector<std::string_view> MailDomainTable = {"@mail.example", "@post.example", "pop.mail.example",
                                                       "smtp.mail.example"};
const std::array<std::string_view, 12> MailtoParameterKeys = {
    "CC=", "?CC=", "&CC=", "BCC=", "?BCC=", "&BCC=", "?SUBJECT=", "&SUBJECT=", "?BODY=", "&BODY=", "?ATTACHMENT=",
    "&ATTACHMENT="};

namespace {

// The unit calls the stand-in's start and stop directly, not through the binding; the
// result of the start is not checked.
using TStartup = int (*)(win::WORD, win::WSADATA*);
using TCleanup = int (*)();
win::HMODULE GUnitWinsock = nullptr;
bool GUnitStarted = false;

template <class F> F Export(const char* Name) {
    // Null without the library or the export, so callers test the pointer before the call.
    return GUnitWinsock ? reinterpret_cast<F>(win::GetProcAddress(GUnitWinsock, Name)) : nullptr;
}

} // namespace

void kxEMailUtilsInitialization() {
    GUnitWinsock = win::LoadLibraryA("ws2_32.dll");
    if (auto startup = Export<TStartup>("WSAStartup")) {
        win::WSADATA data{};
        GUnitStarted = startup(0x0101, &data) == 0;
    }
}

void kxEMailUtilsFinalization() {
    // The stop comes before FreeLibrary, as its code lies in that library.
    if (GUnitStarted)
        if (auto cleanup = Export<TCleanup>("WSACleanup"))
            cleanup();
    GUnitStarted = false;
    if (GUnitWinsock)
        win::FreeLibrary(GUnitWinsock);
    GUnitWinsock = nullptr;
}
