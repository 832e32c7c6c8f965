#include "Runtime/kxStr.h"

#include "platform/win/CodePage.h"

#include <algorithm>
#include <cstdio>

std::string UpperCase(std::string_view Text) {
    const auto& upper = win::UpperCaseTable1252();
    std::string result(Text);
    for (char& c : result)
        c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    return result;
}

uint32_t HashOf(std::string_view Text, bool IgnoreCase) {
    const auto& upper = win::UpperCaseTable1252();
    uint32_t h = 0;
    for (char c : Text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (IgnoreCase)
            b = upper[b];
        h = ((h << 2) | (h >> 30)) ^ b;
    }
    return h;
}

uint32_t HashOfInt(int32_t N) {
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(N));
    return HashOf(std::string_view(buf, static_cast<size_t>(len)));
}

uint32_t HashOfInt64(int64_t N) {
    char buf[24];
    int len = std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(N));
    return HashOf(std::string_view(buf, static_cast<size_t>(len)));
}

int32_t Pos(std::string_view Pattern, std::string_view Text, bool CaseSensitive, int32_t From, int32_t MaxLength,
            bool Forward, int32_t Default) {
    const auto& upper = win::UpperCaseTable1252();
    auto same = [&](char a, char b) {
        return CaseSensitive ? a == b : upper[static_cast<unsigned char>(a)] == upper[static_cast<unsigned char>(b)];
    };
    int64_t n = std::min<int64_t>(static_cast<int64_t>(Text.size()), std::max(MaxLength, 0));
    int64_t m = static_cast<int64_t>(Pattern.size());
    if (m == 0 || n < m || (Forward && From < 1))
        return Default;
    int64_t first = std::max<int64_t>(From, 1);
    auto matchAt = [&](int64_t p) {
        for (int64_t i = 0; i < m; ++i)
            if (!same(Text[static_cast<size_t>(p - 1 + i)], Pattern[static_cast<size_t>(i)]))
                return false;
        return true;
    };
    if (Forward) {
        for (int64_t p = first; p + m - 1 <= n; ++p)
            if (matchAt(p))
                return static_cast<int32_t>(p);
    } else {
        for (int64_t p = n - m + 1; p >= first; --p)
            if (matchAt(p))
                return static_cast<int32_t>(p);
    }
    return Default;
}

std::string StrGetToken(std::string_view Text, std::string_view Delimiter, bool CaseSensitive, bool HonourQuotes,
                        int32_t& From) {
    (void)HonourQuotes;
    if (From < 1)
        return {};
    if (static_cast<size_t>(From) > Text.size()) {
        From = -1;
        return {};
    }
    std::string_view rest = Text.substr(static_cast<size_t>(From - 1));
    int32_t c = Pos(Delimiter, rest, CaseSensitive);
    if (c == 0) {
        From = -1;
        return std::string(rest);
    }
    std::string token(rest.substr(0, static_cast<size_t>(c - 1)));
    int64_t next = int64_t(From) + c - 1 + static_cast<int64_t>(Delimiter.size());
    From = next > static_cast<int64_t>(Text.size()) ? -1 : static_cast<int32_t>(next);
    return token;
}

std::string StrGetToken(std::string_view Text, std::string_view Delimiter, int32_t& From) {
    return StrGetToken(Text, Delimiter, true, false, From);
}
