#include "datamodel/Adressen.h"

#include "Runtime/kxStr.h"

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
    return ";" + TelefonNumbersonly(T1) + ";" + TelefonNumbersonly(T2) + ";" + TelefonNumbersonly(T3) + ";" +
           TelefonNumbersonly(T4) + ";";
}
