/*
 * Looks up the sound file assigned to an event, plays it, or clears the assignment. All three
 * public functions address the event table by index. PlaySound relies on GetSoundFile to turn
 * lookup failures into an empty name, which leads to a beep or to false, whereas ShutupSysSound
 * raises on a bad index and lets registry exceptions reach its caller.
 */
#include "controls/kxSound.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxRegistry.h"
#include "platform/vcl/SysConst.h"
#include "platform/win/Registry.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"

// The order is part of the interface: callers pass positions, and BeepOfEvent hard-codes 15, 16,
// 18 and 19 for the asterisk, exclamation, hand and question entries. Inserting or moving an entry
// shifts those meanings.
const std::array<const char*, 25> kxSoundEvents = {
    ".Default\\.Default",
    ".Default\\AppGPFault",
    ".Default\\CCSelect",
    ".Default\\Close",
    ".Default\\MailBeep",
    ".Default\\Maximize",
    ".Default\\MenuCommand",
    ".Default\\MenuPopup",
    ".Default\\Minimize",
    ".Default\\Open",
    ".Default\\RestoreDown",
    ".Default\\RestoreUp",
    ".Default\\RingIn",
    ".Default\\RingOut",
    ".Default\\ShowBand",
    ".Default\\SystemAsterisk",
    ".Default\\SystemExclamation",
    ".Default\\SystemExit",
    ".Default\\SystemHand",
    ".Default\\SystemQuestion",
    ".Default\\SystemStart",
    "Explorer\\ActivatingDocument",
    "Explorer\\EmptyRecycleBin",
    "Explorer\\MoveMenuItem",
    "Explorer\\Navigating",
};

namespace {

win::UINT BeepOfEvent(int32_t EventIndex) {
    switch (EventIndex) {
    case 15:
        return win::MB_ICONINFORMATION;
    case 16:
        return win::MB_ICONWARNING;
    case 18:
        return win::MB_ICONERROR;
    case 19:
        return win::MB_ICONQUESTION;
    default:
        return win::MB_OK;
    }
}

} // namespace

std::string GetSoundFile(int32_t EventIndex) {
    if (EventIndex < 0 || size_t(EventIndex) >= kxSoundEvents.size())
        return {};
    try {
        // The object closes its key and frees itself on every path.
        IkxRegistryPtr registry(new TkxRegistry(win::KEY_READ));
        // Index 18, for example, opens "\AppEvents\Schemes\Apps\.Default\SystemHand\.Current".
        const std::string key = std::string("\\AppEvents\\Schemes\\Apps\\") + kxSoundEvents[EventIndex] + "\\.Current";
        if (!registry->OpenKey(key, false))
            return {};
        return ReplaceEnvironmentVars(registry->ReadString("", ""));
    } catch (...) {
        // A value of the wrong type, or a registry that cannot be read: no sound.
        return {};
    }
}

bool PlaySound(int32_t EventIndex, bool BeepOnFailure) {
    const std::string file = GetSoundFile(EventIndex);
    bool played = false;
    // SND_NODEFAULT keeps the system from substituting its own sound for a missing file, so the
    // failure shows in the result and the beep can follow. With SND_ASYNC, true means started, not
    // finished.
    if (!file.empty())
        played = win::PlaySoundA(file.c_str(), nullptr, win::SND_FILENAME | win::SND_ASYNC | win::SND_NODEFAULT);
    // An index outside the table also arrives here with an empty name, and then gets the MB_OK
    // beep if a beep is wanted.
    if (!played && BeepOnFailure)
        played = win::MessageBeep(BeepOfEvent(EventIndex));
    return played;
}

void ShutupSysSound(int32_t Index) {
    if (Index < 0 || Index >= int32_t(kxSoundEvents.size()))
        throw vcl::ERangeError(vcl::SRangeError);
    TkxRegistry Registry;
    Registry.SetRootKey(win::HKEY_CURRENT_USER);
    // The false keeps a missing key from being created, so an event without one is left as it is.
    if (!Registry.OpenKey(std::string("\\AppEvents\\Schemes\\Apps\\") + kxSoundEvents[size_t(Index)] + "\\.Current",
                          false))
        return;
    Registry.WriteString("", "");
    Registry.CloseKey();
}
