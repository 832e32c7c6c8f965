#include "platform/win/Locale.h"

#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>
#include <mutex>
#include <string>

namespace win {

namespace {

// ICU collators are not safe to share between threads for comparison while being
// configured, but compare() on a const collator is; each thread clones its own to be safe
// with any ICU build.
const icu::Collator& collator(bool ignoreCase) {
    static std::once_flag once;
    static std::unique_ptr<icu::Collator> base[2];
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
    if (!mine)
        mine.reset(base[ignoreCase ? 1 : 0]->clone());
    return *mine;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int codeUnitCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    if (!ignoreCase)
        return sign(a.compare(b));
    std::u16string ua(a), ub(b);
    CharUpperBuffW(ua.data(), DWORD(ua.size()));
    CharUpperBuffW(ub.data(), DWORD(ub.size()));
    return sign(ua.compare(ub));
}

} // namespace

int CollateCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = collator(ignoreCase).compare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), status);
    if (U_SUCCESS(status) && r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    return codeUnitCompare(a, b, ignoreCase);
}

int CollateCompareAnsi(std::string_view a, std::string_view b, bool ignoreCase) {
    return CollateCompare(AnsiToWide(a), AnsiToWide(b), ignoreCase);
}

int CompareStringW(LCID, DWORD flags, LPCWSTR a, int aLen, LPCWSTR b, int bLen) {
    if (!a || !b) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view va = aLen < 0 ? std::u16string_view(a) : std::u16string_view(a, size_t(aLen));
    std::u16string_view vb = bLen < 0 ? std::u16string_view(b) : std::u16string_view(b, size_t(bLen));
    return CollateCompare(va, vb, flags & NORM_IGNORECASE) + 2;
}

int CompareStringA(LCID, DWORD flags, LPCSTR a, int aLen, LPCSTR b, int bLen) {
    if (!a || !b) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string_view va = aLen < 0 ? std::string_view(a) : std::string_view(a, size_t(aLen));
    std::string_view vb = bLen < 0 ? std::string_view(b) : std::string_view(b, size_t(bLen));
    return CollateCompareAnsi(va, vb, flags & NORM_IGNORECASE) + 2;
}

} // namespace win
