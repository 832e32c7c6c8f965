/*
 * Checks which handlers catch each exception class and how messages, codes and titles are built.
 * The hierarchy tests run a table of throwing functions through CaughtAs, which turns a raised
 * exception into a yes or no for one handler type. The remaining tests build or raise exceptions
 * directly and read back their texts and codes. The last test depends on the system's last error
 * and sets it before each group of checks.
 */
#include "Runtime/kxException.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// False covers two outcomes: another type was thrown, or raise returned without throwing. The
// catch-all keeps a foreign exception from ending the test early, so one row can be asked about
// several handler types in turn.
template <class E> bool CaughtAs(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// The throw waits until the returned function is called, so a table can hold it. E needs a
// constructor that takes a single text.
template <class E> std::function<void()> Raiser() {
    return [] { throw E("Text"); };
}

struct HierarchyCase {
    const char* name;
    std::function<void()> raise;
    bool tcpConnection; // caught by EkxTCPConnectionError
    bool message;       // caught by EkxMessageException
    bool stack;         // caught by EkxStackError
};

} // namespace

TEST(kxException, EveryClassIsCaughtByItsAncestors) {
    const std::vector<HierarchyCase> cases = {
        {"EkxException", Raiser<EkxException>(), false, false, false},
        {"EkxShellExecError", Raiser<EkxShellExecError>(), false, false, false},
        {"EkxDateTimeError", Raiser<EkxDateTimeError>(), false, false, false},
        {"EkxJPEGException", Raiser<EkxJPEGException>(), false, false, false},
        {"EkxMessageException", Raiser<EkxMessageException>(), false, true, false},
        {"EkxCanNotCreateMessagePart", Raiser<EkxCanNotCreateMessagePart>(), false, true, false},
        {"EkxTCPConnectionError", Raiser<EkxTCPConnectionError>(), true, false, false},
        {"EkxNotEnoughDataInBuffer", Raiser<EkxNotEnoughDataInBuffer>(), true, false, false},
        {"EkxNotConnected", Raiser<EkxNotConnected>(), true, false, false},
        {"EkxEndOfStream", Raiser<EkxEndOfStream>(), false, false, false},
        {"EkxStackError", Raiser<EkxStackError>(), false, false, true},
        {"EkxStackSetSizeExceeded", Raiser<EkxStackSetSizeExceeded>(), false, false, true},
        {"EkxInvalidServiceName", Raiser<EkxInvalidServiceName>(), false, false, false},
        {"EkxSocketError", [] { throw EkxSocketError::CreateError(10054, "Text"); }, false, false, false},
        {"EkxWinsockStubError", [] { throw EkxWinsockStubError::CreateWin32Error(0, "Text", {}); }, false, false,
         false},
        {"EkxRegistryError", Raiser<EkxRegistryError>(), false, false, false},
    };
    // Each raise function is called again for every check, so each handler type meets a freshly
    // thrown exception.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CaughtAs<EkxException>(c.raise));
        EXPECT_TRUE(CaughtAs<vcl::Exception>(c.raise));
        EXPECT_TRUE(CaughtAs<std::exception>(c.raise));
        // Comparing with the flag tests both directions: a class that leaves its branch fails, and
        // so does one that slips into a branch where it does not belong.
        EXPECT_EQ(CaughtAs<EkxTCPConnectionError>(c.raise), c.tcpConnection);
        EXPECT_EQ(CaughtAs<EkxMessageException>(c.raise), c.message);
        EXPECT_EQ(CaughtAs<EkxStackError>(c.raise), c.stack);
        // No package exception is the class library's silent one.
        EXPECT_FALSE(CaughtAs<vcl::EAbort>(c.raise));
    }
}

TEST(kxException, SiblingsDoNotCatchEachOther) {
    EXPECT_FALSE(CaughtAs<EkxNotConnected>(Raiser<EkxNotEnoughDataInBuffer>()));
    // A handler for a derived class must also let its own base class pass, here and for the stack
    // errors below.
    EXPECT_FALSE(CaughtAs<EkxNotConnected>(Raiser<EkxTCPConnectionError>()));
    EXPECT_FALSE(CaughtAs<EkxStackSetSizeExceeded>(Raiser<EkxStackError>()));
    // The base class is narrower than the library's: a handler for EkxException lets a vcl
    // conversion error through.
    EXPECT_FALSE(CaughtAs<EkxException>([] { throw vcl::EConvertError("x"); }));
}

TEST(kxException, MessageSurvivesWhatAndReraise) {
    try {
        try {
            throw EkxNotConnected("Nicht verbunden");
        } catch (EkxException& e) {
            // The handler takes a non-const reference so that it can change the exception in
            // flight. The bare throw then passes on the same object with its full type; "throw e"
            // would copy only the EkxException part, and the outer handler would miss it.
            EXPECT_STREQ(e.what(), "Nicht verbunden");
            e.SetMessage(e.Message() + " (2)");
            throw;
        }
    } catch (const EkxNotConnected& e) {
        EXPECT_EQ(e.Message(), "Nicht verbunden (2)");
        // The text from what() has to follow SetMessage, not stay at the one given on
        // construction.
        EXPECT_STREQ(e.what(), "Nicht verbunden (2)");
    }
}

TEST(kxException, BaseConstructorsAreInherited) {
    // The precision in %.4d pads with zeros, so 7 becomes 0007.
    EXPECT_EQ(EkxDateTimeError("Jahr: %.4d", {7}).Message(), "Jahr: 0007");
    // A plain number after the text is the help context, while a braced list holds format
    // arguments.
    const EkxShellExecError withHelp("Text", 42);
    EXPECT_EQ(withHelp.Message(), "Text");
    EXPECT_EQ(withHelp.HelpContext(), 42);
    // German text in the UTF-8 source arrives as Windows-1252.
    static const vcl::TResStringRec SText("Schlüssel %s");
    EXPECT_EQ(EkxRegistryError(SText, {"A"}).Message(), "Schl\xFCssel A");
}

TEST(kxException, SocketErrorKeepsMessageAndCode) {
    const auto e = EkxSocketError::CreateError(10061, "Socket-Fehler # 10061\r\n%s");
    EXPECT_EQ(e.ErrorCode(), 10061);
    // Taken unchanged: no formatting of the message.
    EXPECT_EQ(e.Message(), "Socket-Fehler # 10061\r\n%s");
    // An exception built from a text alone reports code 0.
    EXPECT_EQ(EkxSocketError("Text").ErrorCode(), 0);
}

// Code 0 means there is no system error: neither a system text nor the ": " separator is added,
// and Title and Message are equal.
TEST(kxException, Win32ErrorWithoutCodeIsTheTitleAlone) {
    const auto e = EkxWinsockStubError::CreateWin32Error(0, "Funktion %s nicht gefunden", {"connect"});
    EXPECT_EQ(e.Title(), "Funktion connect nicht gefunden");
    EXPECT_EQ(e.Message(), "Funktion connect nicht gefunden");
    EXPECT_EQ(e.SystemMessage(), "");
    EXPECT_EQ(e.ErrorCode(), 0);
}

TEST(kxException, Win32ErrorWithCodeAppendsTheSystemText) {
    struct Case {
        int32_t code;
    };
    for (const Case c : {Case{2}, Case{5}, Case{126}, Case{10061}}) {
        SCOPED_TRACE(c.code);
        const auto e = EkxWinsockStubError::CreateWin32Error(c.code, "Laden von %s", {"ws2_32.dll"});
        // The expected text comes from the system itself, so the test does not depend on its
        // wording. The check for an empty text matters because two empty texts would also compare
        // equal.
        const std::string system = vcl::SysErrorMessage(static_cast<uint32_t>(c.code));
        EXPECT_FALSE(system.empty());
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_EQ(e.Title(), "Laden von ws2_32.dll");
        EXPECT_EQ(e.SystemMessage(), system);
        EXPECT_EQ(e.Message(), "Laden von ws2_32.dll: " + system);
    }
}

TEST(kxException, RegistryErrorFormatsTheResourceText) {
    static const vcl::TResStringRec SCreateKeyError("Erzeugung von Schlüssel %s misslungen");
    const auto e = EkxRegistryError::CreateResFmt(SCreateKeyError, {"Software\\Velanti"});
    EXPECT_EQ(e.Message(), "Erzeugung von Schl\xFCssel Software\\Velanti misslungen");
}

TEST(kxException, LastSysErrorMessageFollowsTheLastError) {
    win::SetLastError(0);
    EXPECT_EQ(LastSysErrorMessage(), "");
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    // The next check reads the message again and still expects a text, so reading must not reset
    // the last error.
    EXPECT_EQ(LastSysErrorMessage(), vcl::SysErrorMessage(win::ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(LastSysErrorMessage().empty());
    // Leaves no error behind for whatever runs next on this thread.
    win::SetLastError(0);
}
