// The routines of the addresses: the digit-only form of a number, the phone search index
// that addresses and contact persons keep in TELEFONMATCHCODE, the reverse number search in
// the web browser, and the condition that keeps other users' private addresses out.
#pragma once

#include "platform/vcl/DB.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Opens the reverse number search of site 0, 1 or 2 for the number's digits in the web
// browser; nothing for a number without digits. The pages' host names are the installation
// settings [ReverseSearch] Host0 to Host2. A site outside 0 to 2 raises ERangeError before
// anything is opened; a failure to open (a host not set among them) is shown in the error
// box and goes no further.
void TelInversSuche(std::string_view Number, int32_t Site);

// The rows of ADRESSEN (alias Alias) that the user may see: public ones (PRIVATMODUS empty
// or 0), those private to the user (1, PRIVATFUER), to one of the user's groups (2, only
// when there are groups) or to the users listed in ADRESSENBENUTZERZUORD (3). The user and
// the groups are parameters: PRIVATBENUTZERLFDNR and PRIVATGRUPPE1, PRIVATGRUPPE2, ...
struct TPrivatAdressenCondition {
    std::string SQL;
    int64_t UserLfdnr = 0;
    std::vector<int64_t> Groups;

    // Binds the parameters the condition uses.
    void SetParams(vcl::TParams* Params) const;
};
TPrivatAdressenCondition PrivatAdressenCondition(const std::string& Alias, int64_t UserLfdnr,
                                                 std::vector<int64_t> Groups);
// The condition for the program's user (the program data's user LFDNR and groups).
TPrivatAdressenCondition PrivatAdressenCondition(const std::string& Alias);
