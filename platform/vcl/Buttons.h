// The class library's button types that the package's buttons use: the state a button is
// drawn in and the stock kinds of a bitmap button.
#pragma once

#include <cstdint>

namespace vcl {

// bsExclusive: held down as the member of a group.
enum TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };

enum TBitBtnKind : uint8_t {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};

} // namespace vcl
