// ---- Drag and drop ------------------------------------------------------------------

#include "platform/vcl/ControlsDrag.h"

#include "platform/win/User.h"

#include <cstdlib>
#include <memory>
#include <optional>

namespace vcl {

namespace {

// The system's distance before a pending drag starts.
constexpr int32_t kDragThreshold = 5;

// State of the running drag. Object points either to Own, made when OnStartDrag supplied nothing,
// or to the program's object, which is not owned here. Accepted is the latest answer of Target and
// means nothing without one.
struct TDrag {
    TControl* Source = nullptr;
    std::unique_ptr<TDragObject> Own;
    TDragObject* Object = nullptr;
    TControl* Target = nullptr;
    bool Accepted = false;
    bool Started = false;
    TPoint StartPos;
    TPoint Pos;
    int32_t Threshold = kDragThreshold;
};

// Empty while no drag runs. Handlers called during a drag can empty it, so code that sends a
// message tests it again before reading on.
std::optional<TDrag>& CurrentDrag() {
    static std::optional<TDrag> drag;
    return drag;
}

// What the handlers get as Source: the dragged control, or the program's own object.
TObject* SourceOf(const TDrag& Drag) {
    if (auto* object = dynamic_cast<TDragControlObject*>(Drag.Object))
        return object->Control();
    return Drag.Object;
}

} // namespace

void TDragManager::Begin(TControl* Source, bool Immediate, int32_t Threshold) {
    auto& drag = CurrentDrag();
    if (drag)
        return;
    // Filled before OnStartDrag runs, so a nested Begin from that handler finds a drag and
    // returns.
    drag.emplace();
    drag->Source = Source;
    // A negative threshold selects the default; with 0 the first mouse move already starts the
    // drag.
    drag->Threshold = Threshold < 0 ? kDragThreshold : Threshold;
    drag->StartPos = drag->Pos = Mouse()->CursorPos();
    TDragObject* object = nullptr;
    Source->DoStartDrag(object);
    if (!drag || drag->Source != Source)
        return;
    if (!object) {
        drag->Own = std::make_unique<TDragControlObject>(Source);
        object = drag->Own.get();
    }
    drag->Object = object;
    // Capture keeps the mouse messages coming to the source, whose SourceMessage drives the drag,
    // even when the pointer is over other controls.
    Source->SetMouseCapture(true);
    if (Immediate) {
        drag->Started = true;
        MoveTo(drag->Pos);
    }
}

bool TDragManager::IsSource(const TControl* Control) {
    return CurrentDrag() && CurrentDrag()->Source == Control;
}

// The record lives on this stack frame, so a handler must not keep its address. The result is what
// CMDrag stored: 1 for accepted, 0 for refused.
LRESULT TDragManager::SendDrag(TControl* Target, TDragMessage Kind, const TPoint& Pos) {
    auto& drag = CurrentDrag();
    TDragRec rec;
    rec.Pos = Pos;
    rec.Source = drag->Object;
    rec.Target = Target;
    return Target->Perform(CM_DRAG, WPARAM(Kind), reinterpret_cast<LPARAM>(&rec));
}

// Tells the old target it was left, the new one it was entered, then sends a move. Each handler
// may end the drag, hence the test after every send that is followed by more work.
void TDragManager::MoveTo(const TPoint& Pos) {
    auto& drag = CurrentDrag();
    drag->Pos = Pos;
    TControl* target = FindDragTarget(Pos, false);
    if (target != drag->Target) {
        if (TControl* old = drag->Target) {
            // Cleared before the message goes out, so an End called from the leave handler does
            // not send a second leave.
            drag->Target = nullptr;
            drag->Accepted = false;
            SendDrag(old, dmDragLeave, Pos);
            if (!drag)
                return;
        }
        drag->Target = target;
        if (target) {
            drag->Accepted = SendDrag(target, dmDragEnter, Pos) != 0;
            if (!drag)
                return;
        }
    }
    // A freshly entered target gets this move right after its enter, and the move's answer
    // replaces the first one.
    if (drag->Target)
        drag->Accepted = SendDrag(drag->Target, dmDragMove, Pos) != 0;
}

void TDragManager::End(bool Drop) {
    auto& drag = CurrentDrag();
    if (!drag)
        return;
    TControl* source = drag->Source;
    TControl* target = drag->Target;
    // A drop needs all four: a wish to drop, a started drag, a target, and that target's last
    // acceptance. Otherwise the target gets a leave message.
    const bool dropped = Drop && drag->Started && target && drag->Accepted;
    const TPoint pos = drag->Pos;
    drag->Object->FDropped = dropped;
    if (target) {
        drag->Target = nullptr;
        SendDrag(target, dropped ? dmDragDrop : dmDragLeave, pos);
    }
    // The target may have freed the source (or the drag) meanwhile.
    if (!drag || drag->Source != source)
        return;
    // The drag is over before OnEndDrag runs, so that handler sees Dragging() as false and may
    // begin a new one. The local copy keeps an owned drag object alive until the return; the reset
    // is needed because a moved-from optional still holds a value.
    std::optional<TDrag> done = std::move(drag);
    drag.reset();
    source->SetMouseCapture(false);
    const TPoint local = source->ScreenToClient(pos);
    TObject* endTarget = dropped ? target : nullptr;
    source->DoEndDrag(endTarget, local.X, local.Y);
}

bool TDragManager::SourceMessage(TControl* Source, TMessage& Message) {
    auto& drag = CurrentDrag();
    if (!drag || drag->Source != Source)
        return false;
    switch (Message.Msg) {
    case win::WM_MOUSEMOVE: {
        const TPoint pos =
            Source->ClientToScreen({win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)});
        // Either axis alone suffices: with the default of 5, a move of 3 across and 5 down starts
        // the drag, 4 and 4 does not.
        if (!drag->Started && (std::abs(pos.X - drag->StartPos.X) >= drag->Threshold ||
                               std::abs(pos.Y - drag->StartPos.Y) >= drag->Threshold))
            drag->Started = true;
        if (!drag->Started)
            return false;
        MoveTo(pos);
        return true;
    }
    case win::WM_LBUTTONUP:
        // Released before the drag started: an ordinary click.
        if (!drag->Started) {
            // Dropped without End, so OnEndDrag does not fire, and false leaves the button message
            // to the source.
            drag.reset();
            return false;
        }
        End(true);
        return true;
    case win::WM_RBUTTONDOWN:
        End(false);
        return true;
    case win::WM_KEYDOWN:
        if (Message.WParam == win::VK_ESCAPE) {
            End(false);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Losing the target leaves the drag running, and the next move looks for a new one; losing the
// source ends it with no events.
void TDragManager::ControlDestroyed(TControl* Control) {
    auto& drag = CurrentDrag();
    if (!drag)
        return;
    if (drag->Target == Control) {
        drag->Target = nullptr;
        drag->Accepted = false;
    }
    if (drag->Source == Control)
        drag.reset();
}

// ---- TControl's drag and drop -------------------------------------------------------

void TControl::BeginDrag(bool Immediate, int32_t Threshold) {
    TDragManager::Begin(this, Immediate, Threshold);
}

void TControl::EndDrag(bool Drop) {
    if (TDragManager::IsSource(this))
        TDragManager::End(Drop);
}

bool TControl::Dragging() const {
    return TDragManager::IsSource(this);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
    if (OnStartDrag)
        OnStartDrag(this, DragObject);
}

// Without a handler the control refuses; with one, acceptance is the default and the handler has
// to clear Accept to refuse.
void TControl::DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) {
    Accept = false;
    if (OnDragOver) {
        Accept = true;
        OnDragOver(this, Source, X, Y, State, Accept);
    }
}

void TControl::DragDrop(TObject* Source, int32_t X, int32_t Y) {
    if (OnDragDrop)
        OnDragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(TObject* Target, int32_t X, int32_t Y) {
    if (OnEndDrag)
        OnEndDrag(this, Target, X, Y);
}

// Receiving end of SendDrag: turns the screen position into this control's coordinates and the
// message kind into the matching event.
void TControl::CMDrag(TMessage& Message) {
    auto* rec = reinterpret_cast<TDragRec*>(Message.LParam);
    auto& drag = CurrentDrag();
    if (!rec || !drag)
        return;
    TObject* source = SourceOf(*drag);
    const TPoint p = ScreenToClient(rec->Pos);
    switch (TDragMessage(Message.WParam)) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
        const TDragState state = Message.WParam == dmDragEnter   ? dsDragEnter
                                 : Message.WParam == dmDragLeave ? dsDragLeave
                                                                 : dsDragMove;
        bool accept = false;
        DragOver(source, p.X, p.Y, state, accept);
        Message.Result = accept ? 1 : 0;
        break;
    }
    case dmDragDrop:
        DragDrop(source, p.X, p.Y);
        break;
    case dmFindTarget:
        Message.Result = reinterpret_cast<LRESULT>(this);
        break;
    default:
        break;
    }
}

} // namespace vcl
