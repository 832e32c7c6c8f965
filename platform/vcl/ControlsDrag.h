// The drag manager of the controls unit: private to the GUI units of this layer.
#pragma once

#include "platform/vcl/Controls.h"

namespace vcl {

// The one drag going on in the process (user-interface thread only).
class TDragManager {
public:
    static void Begin(TControl* Source, bool Immediate, int32_t Threshold);
    static void End(bool Drop);
    static bool IsSource(const TControl* Control);
    // A mouse or key message of the drag's source; true when the drag took it.
    static bool SourceMessage(TControl* Source, TMessage& Message);
    // Forgets the control as source or target without touching it.
    static void ControlDestroyed(TControl* Control);

private:
    static void MoveTo(const TPoint& Pos);
    static LRESULT SendDrag(TControl* Target, TDragMessage Kind, const TPoint& Pos);
};

} // namespace vcl
