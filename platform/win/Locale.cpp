/*
 * Compares strings in German collation order and answers a few locale queries. The comparison
 * functions turn their input into UTF-16 and end in CollateCompare, which asks ICU first and falls
 * back to code units on a tie or an ICU error. GetLocaleInfoA reads the code page from a table and
 * the measurement system from a process-wide flag; the thread locale is likewise one value for the
 * whole process.
 */
#include "platform/win/Locale.h"

#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace win {

namespace {

// ICU collators are not safe to share between threads for comparison while being
// configured, but compare() on a const collator is; each thread clones its own to be safe
// with any ICU build.
const icu::Collator& collator(bool ignoreCase) {
    static std::once_flag once;
    static std::unique_ptr<icu::Collator> base[2];
    // The two shared collators are configured once, before any thread clones them; index 1 ignores
    // case. The root collation stands in when the German one cannot be made.
    std::call_once(once, [] {
        for (int ic = 0; ic < 2; ++ic) {
            UErrorCode status = U_ZERO_ERROR;
            base[ic].reset(icu::Collator::createInstance(icu::Locale::getGermany(), status));
            if (U_FAILURE(status) || !base[ic]) {
                status = U_ZERO_ERROR;
                base[ic].reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
            }
            // Secondary strength ignores case; tertiary tells it apart.
            base[ic]->setStrength(ic ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
        }
    });
    thread_local std::unique_ptr<icu::Collator> local[2];
    auto& mine = local[ignoreCase ? 1 : 0];
    // Cloned at the thread's first use of this mode, then kept until the thread ends.
    if (!mine)
        mine.reset(base[ignoreCase ? 1 : 0]->clone());
    return *mine;
}

// A string compare may return any magnitude, but CompareStringW and CompareStringA add 2 and need
// exactly -1, 0 or 1.
int sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int codeUnitCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    // With case respected, only identical sequences give 0, so strings that ICU ranks equal still
    // get a fixed order.
    if (!ignoreCase)
        return sign(a.compare(b));
    std::u16string ua(a), ub(b);
    CharUpperBuffW(ua.data(), DWORD(ua.size()));
    CharUpperBuffW(ub.data(), DWORD(ub.size()));
    return sign(ua.compare(ub));
}

// ---- ANSI code pages of the locales -------------------------------------------------

struct LocaleCodePage {
    LCID locale; // a whole locale identifier, or a primary language (below 0x400)
    const char* codePage;
};

// Where a language's scripts have different code pages, the whole identifier comes first.
constexpr LocaleCodePage kLocaleCodePages[] = {
    {0x0404, "950"},  {0x0C04, "950"},  {0x1404, "950"},  {0x0804, "936"},  {0x1004, "936"}, {0x0C1A, "1251"},
    {0x1C1A, "1251"}, {0x201A, "1251"}, {0x082C, "1251"}, {0x0843, "1251"}, {0x01, "1256"},  {0x02, "1251"},
    {0x03, "1252"},   {0x04, "936"},    {0x05, "1250"},   {0x06, "1252"},   {0x07, "1252"},  {0x08, "1253"},
    {0x09, "1252"},   {0x0A, "1252"},   {0x0B, "1252"},   {0x0C, "1252"},   {0x0D, "1255"},  {0x0E, "1250"},
    {0x0F, "1252"},   {0x10, "1252"},   {0x11, "932"},    {0x12, "949"},    {0x13, "1252"},  {0x14, "1252"},
    {0x15, "1250"},   {0x16, "1252"},   {0x18, "1250"},   {0x19, "1251"},   {0x1A, "1250"},  {0x1B, "1250"},
    {0x1C, "1250"},   {0x1D, "1252"},   {0x1E, "874"},    {0x1F, "1254"},   {0x20, "1256"},  {0x21, "1252"},
    {0x22, "1251"},   {0x23, "1251"},   {0x24, "1250"},   {0x25, "1257"},   {0x26, "1257"},  {0x27, "1257"},
    {0x29, "1256"},   {0x2A, "1258"},   {0x2B, "0"},      {0x2C, "1254"},   {0x2D, "1252"},  {0x2F, "1251"},
    {0x36, "1252"},   {0x37, "0"},      {0x38, "1252"},   {0x39, "0"},      {0x3E, "1252"},  {0x3F, "1251"},
    {0x40, "1251"},   {0x41, "1252"},   {0x43, "1254"},   {0x44, "1251"},   {0x45, "0"},     {0x46, "0"},
    {0x47, "0"},      {0x49, "0"},      {0x4A, "0"},      {0x4B, "0"},      {0x4E, "0"},     {0x50, "1251"},
    {0x56, "1252"},   {0x6E, "1252"},   {0x7F, "1252"},
};

constexpr LCID kMachineLocale = 0x0407; // German (Germany)

// The ANSI code page text of a locale; null for a locale that is not known.
const char* ansiCodePageOf(LCID locale) {
    // The default identifiers and 0 stand for the machine locale.
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == 0)
        locale = kMachineLocale;
    for (const auto& entry : kLocaleCodePages)
        if (entry.locale == (locale & 0xFFFF))
            return entry.codePage;
    // The low 10 bits are the primary language. 0x0407 has no entry of its own and falls to 0x07,
    // giving "1252"; 0x0404 is caught by the first pass as "950" and does not get as far as 0x04,
    // "936".
    for (const auto& entry : kLocaleCodePages)
        if (entry.locale == (locale & 0x3FF))
            return entry.codePage;
    return nullptr;
}

} // namespace

namespace {

std::atomic<bool> MeasureUS{false};

} // namespace

void SetMeasurementSystemUS(bool US) {
    MeasureUS = US;
}

// With size 0 the call only reports the bytes needed, terminator included: "1252" needs 5. A
// failure returns 0, sets the last error and leaves data untouched.
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
    // The override flag is stripped because it makes no difference to the answer here.
    const LCTYPE kind = type & ~LOCALE_NOUSEROVERRIDE;
    if (kind != LOCALE_IDEFAULTANSICODEPAGE && kind != LOCALE_IMEASURE) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const char* text = ansiCodePageOf(locale);
    // Every known locale measures as the machine's does.
    if (text != nullptr && kind == LOCALE_IMEASURE)
        text = MeasureUS ? "1" : "0";
    // A null text means an unknown locale, for which the measurement query fails too.
    if (text == nullptr || size < 0 || (size > 0 && data == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = int(std::strlen(text)) + 1;
    if (size == 0)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, text, size_t(needed));
    return needed;
}

int CollateCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = collator(ignoreCase).compare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), status);
    if (U_SUCCESS(status) && r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    // With ignoreCase, "a" and "A" tie in ICU and again after upper-casing, giving 0; without it,
    // ICU already tells them apart.
    return codeUnitCompare(a, b, ignoreCase);
}

int CollateCompareAnsi(std::string_view a, std::string_view b, bool ignoreCase) {
    return CollateCompare(AnsiToWide(a), AnsiToWide(b), ignoreCase);
}

// The locale argument is ignored; the order is that of the shared collators.
int CompareStringW(LCID, DWORD flags, LPCWSTR a, int aLen, LPCWSTR b, int bLen) {
    if (!a || !b) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length means null-terminated text; otherwise the length is taken as given, and
    // embedded nulls take part.
    std::u16string_view va = aLen < 0 ? std::u16string_view(a) : std::u16string_view(a, size_t(aLen));
    std::u16string_view vb = bLen < 0 ? std::u16string_view(b) : std::u16string_view(b, size_t(bLen));
    // Shifts -1, 0 and 1 to 1, 2 and 3, the Windows results for less, equal and greater, which
    // keeps 0 free for failure.
    return CollateCompare(va, vb, flags & NORM_IGNORECASE) + 2;
}

int CompareStringA(LCID, DWORD flags, LPCSTR a, int aLen, LPCSTR b, int bLen) {
    if (!a || !b) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Lengths count bytes here; the conversion to UTF-16 comes after the views are cut.
    std::string_view va = aLen < 0 ? std::string_view(a) : std::string_view(a, size_t(aLen));
    std::string_view vb = bLen < 0 ? std::string_view(b) : std::string_view(b, size_t(bLen));
    return CollateCompareAnsi(va, vb, flags & NORM_IGNORECASE) + 2;
}

namespace {
std::atomic<LCID> gThreadLocale{0};
}

LCID GetThreadLocale() {
    // Zero means not set, so storing 0 through SetThreadLocaleForTesting restores the default
    // 0x0407. Relaxed order is enough, as the value guards no other data.
    LCID locale = gThreadLocale.load(std::memory_order_relaxed);
    return locale ? locale : 0x0407;
}

void SetThreadLocaleForTesting(LCID locale) {
    gThreadLocale.store(locale, std::memory_order_relaxed);
}

} // namespace win
