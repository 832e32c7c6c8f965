#include "datamodel/Adressen.h"

#include "Runtime/kxStr.h"
#include "database/diagnosysobj.h"
#include "platform/vcl/SysUtils.h"

#include <array>

namespace {

constexpr vcl::TResStringRec SMatchcodeCut{"Telefon-Suchindex länger als %d Zeichen, ausgelassen: %s"};

std::string Joined(const std::array<std::string, 4>& parts) {
    return ";" + parts[0] + ";" + parts[1] + ";" + parts[2] + ";" + parts[3] + ";";
}

} // namespace

std::string TelefonNumbersonly(std::string_view Number) {
    const std::string text = Trim(Number);
    std::string digits;
    if (!text.empty() && text[0] == '+')
        digits = "00";
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

std::string GetTelefonMatchcode(std::string_view T1, std::string_view T2, std::string_view T3, std::string_view T4) {
    return Joined({TelefonNumbersonly(T1), TelefonNumbersonly(T2), TelefonNumbersonly(T3), TelefonNumbersonly(T4)});
}

std::string GetTelefonMatchcode(std::string_view T1, std::string_view T2, std::string_view T3, std::string_view T4,
                                int32_t MaxSize) {
    std::array<std::string, 4> parts = {TelefonNumbersonly(T1), TelefonNumbersonly(T2), TelefonNumbersonly(T3),
                                        TelefonNumbersonly(T4)};
    std::string code = Joined(parts);
    std::string left;
    for (int i = 3; i >= 0 && int64_t(code.size()) > MaxSize; --i) {
        if (parts[size_t(i)].empty())
            continue;
        left = parts[size_t(i)] + (left.empty() ? "" : ";" + left);
        parts[size_t(i)].clear();
        code = Joined(parts);
    }
    if (int64_t(code.size()) > MaxSize)
        code.clear();
    if (!left.empty())
        DGS()->Add("TelefonMatchcode", "",
                   vcl::Format(vcl::LoadResString(SMatchcodeCut), {vcl::TVarRec(MaxSize), vcl::TVarRec(left)}));
    return code;
}
