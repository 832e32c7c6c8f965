// The settings stores the suite's programs make: TVZSetup and TVZSetupBin write every missing
// key of the store's user with its default when a must-exist read misses one, the
// system-wide lists for the user "SYS" and the lists of a user for any other short name.
// The lists are the contract with the suite's other programs, which read the same rows; a
// list writes only keys that are missing and never changes a stored value.
#pragma once

#include "Runtime/kxSysUtils.h"
#include "datamodel/Setup.h"
#include "datamodel/SetupBin.h"

#include <cstdint>
#include <string>
#include <vector>

// The type of a SETUP default: how its value is written.
enum TSetupDefaultKind : uint8_t { sdBool, sdInteger, sdText, sdDateTime };

// One SETUP key of a default list. Without a value a Boolean is "N", an integer 0, a text
// empty and a date-time the zero date; a computed default is made when the list runs.
struct TSetupDefault {
    const char* Key;
    TSetupDefaultKind Kind;
    const char* Value = nullptr;
    bool Computed = false;
};

// The fixed lists in their order of writing: 478 system-wide keys (the product's keys after
// FirstStart come on top) and 269 keys of a user.
const std::vector<TSetupDefault>& SystemSetupDefaults();
const std::vector<TSetupDefault>& UserSetupDefaults();
// The keys of the product that runs, written after FirstStart: the invoicing product (1)
// gets its code + "FirstStart" and "Fibutransfer" + its code, the mail product (2) the first.
std::vector<std::string> ProductSetupKeys(uint8_t ProductIndex, const std::string& ProductCode);

// The SETUPBIN lists, key and text, in their order of writing: 33 system-wide, 34 of a user.
std::vector<std::pair<std::string, std::string>> SystemSetupBinDefaults();
std::vector<std::pair<std::string, std::string>> UserSetupBinDefaults();
// A preset list of web searches ("AdrTelSuche", "ArtWebSuche") as label=template lines.
std::vector<std::string> WebSearchPreset(const std::string& List);

// Computed defaults of a user, in the form the Windows programs sharing the rows expect.
// "J" when the screen is wider than 1024 pixels.
std::string ShowNBAufgabenDefault(int32_t ScreenWidth);
// The point size plus 1, at most 10.
int32_t FixedEditFontSizeOf(int32_t PointSize);
// The Windows default dialog font of a release: "Segoe UI" 9 pt from Vista on, "Tahoma" 8 pt
// before.
struct TSetupDialogFont {
    std::string Name;
    int32_t Size = 0;
};
TSetupDialogFont SetupDialogFont(TkxWindowsVersion Version);

class TVZSetup : public TSetup {
public:
    using TSetup::TSetup;

    // The system-wide list for "SYS", the user's list for anyone else.
    void SetDefaults() override;
    void SetSystemDefaults();
    void SetUserDefaults();

private:
    void WriteDefaults(const std::vector<TSetupDefault>& List);
    std::string ComputedDefault(const std::string& Key);
};

class TVZSetupBin : public TSetupBin {
public:
    using TSetupBin::TSetupBin;

    void SetDefaults() override;
    void SetSystemDefaults();
    void SetUserDefaults();
};
