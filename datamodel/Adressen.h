// The phone routines of the addresses: the digit-only form of a number and the phone search
// index that addresses and contact persons keep in TELEFONMATCHCODE.
#pragma once

#include <string>
#include <string_view>

// The digits of a phone number in their order, a leading "+" read as "00"; "" when the
// trimmed number is empty.
std::string TelefonNumbersonly(std::string_view Number);

// ";" + digits of t1 + ";" + ... + digits of t4 + ";": every number enclosed by semicolons,
// so that a search can tell a whole stored number from a part of one.
std::string GetTelefonMatchcode(std::string_view T1, std::string_view T2, std::string_view T3, std::string_view T4);
