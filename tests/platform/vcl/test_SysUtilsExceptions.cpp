// The exception base and its constructors, the error classes, resource strings and the
// system's error texts.
#include "platform/vcl/SysConst.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vcl;

namespace {

// Builds, throws and catches the exception classes and compares their texts byte for byte with
// expected literals. Resource strings written with umlauts go through LoadResString, or through a
// constructor that takes the record, and come out as single-byte Windows-1252, so expected texts
// spell those letters as hex escapes. Most tests walk a local table or catch a thrown object by
// reference. The last-error test also depends on call order, because it sets the thread's error
// code before raising from it.
constinit const TResStringRec SGreeting{"Grüße an %s (%d)"};
constinit const TResStringRec SPlain{"Übergröße"};

TEST(Exception, Constructors) {
    // Feeds the rows that pass arguments as a container instead of a braced list: two give the
    // vector itself, one wraps it in TVarRecs. All three read the same elements.
    std::vector<TVarRec> args{"x", 2};
    struct {
        Exception e;
        const char* message;
        int help;
    } cases[] = {
        {Exception("Text"), "Text", 0},
        {Exception("Text", 12), "Text", 12},
        {Exception(std::string("Text")), "Text", 0},
        {Exception("%s-%d", {"a", 1}), "a-1", 0},
        {Exception("%s-%d", {"a", 1}, 7), "a-1", 7},
        {Exception("%d", {5}), "5", 0}, // a one-element list is an argument list, not a help context
        {Exception("%s-%d", args), "x-2", 0},
        {Exception("%s-%d", TVarRecs(args), 3), "x-2", 3},
        {Exception(SPlain),
         "\xDC"
         "bergr\xF6\xDF"
         "e",
         0},
        {Exception(SPlain, 9),
         "\xDC"
         "bergr\xF6\xDF"
         "e",
         9},
        {Exception(SGreeting, {"Bob", 3}),
         "Gr\xFC\xDF"
         "e an Bob (3)",
         0},
        {Exception(SGreeting, {"Bob", 3}, 4),
         "Gr\xFC\xDF"
         "e an Bob (3)",
         4},
        {Exception(SGreeting, args),
         "Gr\xFC\xDF"
         "e an x (2)",
         0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e.Message(), c.message);
        // what() has to give the same text as Message(), since handlers for std::exception see
        // only what().
        EXPECT_STREQ(c.e.what(), c.message);
        EXPECT_EQ(c.e.HelpContext(), c.help);
    }
}

TEST(Exception, DerivedClassesTakeOverTheConstructors) {
    EXPECT_EQ(EConvertError(SInvalidInteger, {"abc"}).Message(), "'abc' ist kein g\xFCltiger Integerwert");
    // The literal is split because a hex escape swallows every hex digit after it: "\xFCfung"
    // would take the f into the escape.
    EXPECT_EQ(ERangeError(SRangeError).Message(), "Fehler bei Bereichspr\xFC"
                                                  "fung");
    EXPECT_EQ(EIntOverflow("%d", {1}, 5).HelpContext(), 5);
    // Here the class is raised by Format itself, because a string does not fit %d.
    EXPECT_THROW(Format("%d", {"x"}), EConvertError);
}

TEST(Exception, MessageCanBeChangedBeforeRaisingAgain) {
    try {
        // The inner handler catches by reference and uses a bare throw, so the same object travels
        // on. Catching by value would lose the new text, and "throw e" would slice it to
        // Exception, which the outer EConvertError handler would not match.
        try {
            throw EConvertError("first");
        } catch (Exception& e) {
            e.SetMessage(e.Message() + " and more");
            throw;
        }
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "first and more");
        EXPECT_STREQ(e.what(), "first and more");
    }
}

// Throws a Thrown and reports whether a handler for Base takes it, which tests the inheritance as
// a catch clause sees it. The catch-all must stay last; it turns a mismatch into false instead of
// letting the exception escape.
template <typename Base, typename Thrown> bool Catches() {
    try {
        throw Thrown("x");
    } catch (const Base&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(Exception, ClassTree) {
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // template arguments.
    EXPECT_TRUE((Catches<std::exception, EAbort>()));
    EXPECT_TRUE((Catches<Exception, EConvertError>()));
    EXPECT_TRUE((Catches<EIntError, ERangeError>()));
    EXPECT_TRUE((Catches<EIntError, EIntOverflow>()));
    EXPECT_TRUE((Catches<EMathError, EZeroDivide>()));
    EXPECT_TRUE((Catches<EMathError, EInvalidOp>()));
    EXPECT_TRUE((Catches<EHeapException, EOutOfMemory>()));
    EXPECT_TRUE((Catches<EHeapException, EInvalidPointer>()));
    EXPECT_TRUE((Catches<Exception, EOSError>()));
    EXPECT_TRUE((Catches<Exception, EInOutError>()));
    EXPECT_TRUE((Catches<Exception, EArgumentException>()));
    EXPECT_TRUE((Catches<Exception, ENotSupportedException>()));
    // The negative cases show that siblings stay apart: a handler for conversion errors lets
    // EAbort pass.
    EXPECT_FALSE((Catches<EConvertError, EAbort>()));
    EXPECT_FALSE((Catches<EIntError, EConvertError>()));
}

TEST(Abort, RaisesTheSilentException) {
    try {
        Abort();
        // Reached only if Abort() returns, which would otherwise let the test pass unnoticed.
        FAIL();
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "Operation abgebrochen");
    }
}

TEST(LoadResString, ConvertsToWindows1252Once) {
    const std::string& first = LoadResString(SPlain);
    EXPECT_EQ(first, "\xDC"
                     "bergr\xF6\xDF"
                     "e");
    // Equal addresses show that the second call returns the stored string rather than converting
    // again.
    EXPECT_EQ(&LoadResString(SPlain), &first);
}

TEST(LoadResString, ManyThreadsAtOnceGetTheSameText) {
    // Used by this test alone, so its first conversion happens while the threads compete for it.
    static constinit const TResStringRec SRace{"Schlüssel"};
    std::atomic<bool> go{false};
    // Sized up front: each thread writes only its own slot, so the vector needs no lock and never
    // reallocates.
    std::vector<const std::string*> seen(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            // Holds the early threads back until all sixteen exist, so that their calls overlap as
            // much as possible.
            while (!go)
                std::this_thread::yield();
            seen[i] = &LoadResString(SRace);
        });
    go = true;
    for (auto& t : threads)
        t.join();
    // Read only after every join, when all slots are written. One shared address means no thread
    // got a copy of its own.
    for (const std::string* s : seen) {
        EXPECT_EQ(s, seen[0]);
        EXPECT_EQ(*s, "Schl\xFCssel");
    }
}

TEST(SysConst, TextsTheOtherUnitsRaise) {
    struct {
        const TResStringRec& res;
        std::vector<TVarRec> args;
        const char* expected;
    } cases[] = {
        {SDuplicateString, {}, "In der Stringliste sind Duplikate nicht erlaubt"},
        {SListIndexError,
         {7},
         "Listenindex \xFC"
         "berschreitet das Maximum (7)"},
        {SFCreateError, {"/tmp/x"}, "Datei /tmp/x kann nicht erstellt werden"},
        {SFOpenError,
         {"a.txt"},
         "Datei a.txt kann nicht ge\xF6"
         "ffnet werden"},
        {SInvalidFloat, {"1x"}, "'1x' ist kein g\xFCltiger Gleitkommawert"},
        {SInvalidDate, {"x"}, "'x' ist kein g\xFCltiges Datum"},
        {SInvalidTime, {"x"}, "'x' ist keine g\xFCltige Zeit"},
        {SIntOverflow,
         {},
         "Integer\xFC"
         "berlauf"},
        {SSortedListError, {}, "Operation bei sortierten Stringlisten nicht erlaubt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(LoadResString(c.res), c.args), c.expected);
}

TEST(SysErrorMessage, GermanTextsAndTheFallback) {
    struct {
        // Unsigned, so the highest code appears in the fallback text as 4294967295 and not as -1.
        uint32_t code;
        const char* expected;
    } cases[] = {
        {2, "Das System kann die angegebene Datei nicht finden"},
        {5, "Zugriff verweigert"},
        {10061, "Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die Verbindung verweigerte"},
        {4711, "Systemfehler. Code: 4711."},
        {0xFFFFFFFFu, "Systemfehler. Code: 4294967295."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SysErrorMessage(c.code), c.expected) << c.code;
    EXPECT_EQ(SysErrorMessage(87), "Falscher Parameter");
}

TEST(RaiseLastOSError, CarriesTheCodeAndItsText) {
    // Must directly precede the raise, since another system call in between could replace the
    // code.
    win::SetLastError(5);
    try {
        RaiseLastOSError();
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), 5u);
        EXPECT_EQ(e.Message(), "Systemfehler. Code: 5.\r\nZugriff verweigert");
    }
    try {
        // An explicit 0 is used as given and selects a general text without a code.
        RaiseLastOSError(0);
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), 0u);
        EXPECT_EQ(e.Message(), "Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen");
    }
    // Leaves no error code behind for later tests on this thread.
    win::SetLastError(0);
}

TEST(Assert, AFailedConditionNamesItsSourceAndLine) {
    EXPECT_NO_THROW(vcl::Assert(true, "never", "kxDialogs", 1));
    try {
        vcl::Assert(false, "Windows 6 oder neuer", "kxDialogs", 412);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Windows 6 oder neuer (kxDialogs, Zeile 412)");
    }
    try {
        vcl::Assert(false, "", "kxDialogs", 7);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Zusicherung fehlgeschlagen (kxDialogs, Zeile 7)");
    }
}

} // namespace

namespace {
// Adds nothing but a name. It sits in an unnamed namespace, so the expected "EOwnError" also shows
// that ClassName() drops the qualification.
class EOwnError : public EConvertError {
public:
    using EConvertError::EConvertError;
};
} // namespace

TEST(Exception, ClassNameIsTheMostDerivedClass) {
    EOwnError own("x");
    // Read through the base reference, the name must come from the object's dynamic type, not from
    // the static type Exception.
    const Exception& base = own;
    EXPECT_EQ(base.ClassName(), "EOwnError");
    EXPECT_EQ(Exception("x").ClassName(), "Exception");
    EXPECT_EQ(EAbort("x").ClassName(), "EAbort");
    try {
        throw EOSError("y");
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), "EOSError");
    }
}
