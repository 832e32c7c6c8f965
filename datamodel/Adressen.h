// The phone routines of the addresses: the digit-only form of a number and the phone search
// index that addresses and contact persons keep in TELEFONMATCHCODE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The digits of a phone number in their order, a leading "+" read as "00"; "" when the
// trimmed number is empty.
std::string TelefonNumbersonly(std::string_view Number);

// ";" + digits of t1 + ";" + ... + digits of t4 + ";": every number enclosed by semicolons,
// so that a search can tell a whole stored number from a part of one.
std::string GetTelefonMatchcode(std::string_view T1, std::string_view T2, std::string_view T3, std::string_view T4);

// The same within MaxSize characters (the live column's length, so that the row can always
// be saved): numbers that do not fit are left out whole, from the last one on, their places
// staying empty, and the diagnosis log names them. A column too short for the five
// semicolons gets an empty index.
std::string GetTelefonMatchcode(std::string_view T1, std::string_view T2, std::string_view T3, std::string_view T4,
                                int32_t MaxSize);
