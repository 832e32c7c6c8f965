// TWinControl's alignment: Align and Anchors of the child controls.
#include "platform/vcl/Controls.h"

#include "platform/vcl/Forms.h"

#include <QWidget>

#include <algorithm>

namespace vcl {

// Places child controls inside their parent's client area. AlignControl runs a pass at once or,
// while FAlignLevel is above zero, leaves csAlignmentNeeded set for the closing EnableAlign.
// AlignControls has DoAlign serve one alignment after another, each cutting strips from a shared
// rectangle, while DoAnchors derives bounds from the recorded parent size. DisableAlign and
// EnableAlign must be paired, or requests stay deferred.
void TWinControl::DisableAlign() {
    ++FAlignLevel;
}

// Nested pairs collapse into one pass: after two DisableAlign calls and a request, the first
// EnableAlign goes from 2 to 1, the second reaches 0 and realigns.
void TWinControl::EnableAlign() {
    if (--FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded))
        Realign();
}

void TWinControl::Realign() {
    AlignControl(nullptr);
}

void TWinControl::AlignControl(TControl* AControl) {
    if (ComponentState() & csDestroying)
        return;
    if (FAlignLevel != 0) {
        FControlState.Include(csAlignmentNeeded);
        return;
    }
    DisableAlign();
    // Clears the flag and lowers the level without EnableAlign, so requests raised by this pass's
    // own bounds changes do not start another. The destructor also runs when a handler throws.
    struct Enable {
        TWinControl* Self;
        ~Enable() {
            Self->FControlState.Exclude(csAlignmentNeeded);
            Self->FAlignLevel--;
        }
    } enable{this};
    TRect rect = GetClientRect();
    AlignControls(AControl, rect);
}

void TWinControl::AdjustClientRect(TRect&) {}

// Starts from recorded values, not the last position. With 400 recorded, a rule of 100 and a
// parent now 500 wide, akRight gives 500 - (400 - 100) = 200: the width if akLeft is set too, else
// the left edge.
void TWinControl::DoAnchors(TControl* C) {
    // Zero would be the divisor in MulDiv; one empty dimension leaves both axes alone.
    if (C->FOriginalParentSize.X == 0 || C->FOriginalParentSize.Y == 0)
        return;
    TRect client = GetClientRect();
    TPoint parentSize{client.Right, client.Bottom};
    int32_t left = C->FLeft, top = C->FTop, width = C->FWidth, height = C->FHeight;
    TAnchors a = C->FAnchors;
    if (a.Contains(akRight)) {
        if (a.Contains(akLeft))
            width = parentSize.X - (C->FOriginalParentSize.X - C->FAnchorRules.X);
        else
            left = parentSize.X - (C->FOriginalParentSize.X - C->FAnchorRules.X);
    } else if (!a.Contains(akLeft)) {
        // With neither side anchored the rule is the centre and moves in proportion: rule 100, 400
        // grown to 500, width 50 give 125 - 25 = 100.
        left = win::MulDiv(C->FAnchorRules.X, parentSize.X, C->FOriginalParentSize.X) - width / 2;
    }
    if (a.Contains(akBottom)) {
        if (a.Contains(akTop))
            height = parentSize.Y - (C->FOriginalParentSize.Y - C->FAnchorRules.Y);
        else
            top = parentSize.Y - (C->FOriginalParentSize.Y - C->FAnchorRules.Y);
    } else if (!a.Contains(akTop)) {
        top = win::MulDiv(C->FAnchorRules.Y, parentSize.Y, C->FOriginalParentSize.Y) - height / 2;
    }
    C->FControlState.Include(csAligning);
    C->SetBounds(left, top, width, height);
    C->FControlState.Exclude(csAligning);
}

void TWinControl::DoAlign(TAlign AAlign, TControl* AControl, TRect& Rect) {
    // Sorts by the docking edge, near edges ascending and far edges descending. On a tie >= puts
    // the newcomer in front, < behind.
    auto insertBefore = [AAlign](TControl* c1, TControl* c2) {
        switch (AAlign) {
        case alTop:
            return c1->FTop < c2->FTop;
        case alBottom:
            return c1->FTop + c1->FHeight >= c2->FTop + c2->FHeight;
        case alLeft:
            return c1->FLeft < c2->FLeft;
        case alRight:
            return c1->FLeft + c1->FWidth >= c2->FLeft + c2->FWidth;
        default:
            return false;
        }
    };
    std::vector<TControl*> list;
    if (AControl && AControl->FParent == this && AControl->FAlign == AAlign && (AAlign == alNone || AControl->FVisible))
        list.push_back(AControl);
    for (int32_t i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (c == AControl || c->FAlign != AAlign || (AAlign != alNone && !c->FVisible))
            continue;
        size_t j = 0;
        while (j < list.size() && !insertBefore(c, list[j]))
            ++j;
        list.insert(list.begin() + ptrdiff_t(j), c);
    }
    for (TControl* c : list) {
        if (AAlign == alNone || c->FAnchors != AnchorAlign(AAlign)) {
            DoAnchors(c);
            if (AAlign == alNone)
                continue;
        }
        int32_t width = Rect.Right - Rect.Left;
        if (width < 0 || AAlign == alLeft || AAlign == alRight || AAlign == alCustom)
            width = c->FWidth;
        int32_t height = Rect.Bottom - Rect.Top;
        if (height < 0 || AAlign == alTop || AAlign == alBottom || AAlign == alCustom)
            height = c->FHeight;
        int32_t left = Rect.Left, top = Rect.Top;
        switch (AAlign) {
        case alTop:
            Rect.Top += height;
            break;
        case alBottom:
            Rect.Bottom -= height;
            top = Rect.Bottom;
            break;
        case alLeft:
            Rect.Left += width;
            break;
        case alRight:
            Rect.Right -= width;
            left = Rect.Right;
            break;
        default:
            break;
        }
        c->FControlState.Include(csAligning);
        c->SetBounds(left, top, width, height);
        c->FControlState.Exclude(csAligning);
        // The control may have kept another size (constraints): the space follows it.
        if (c->FWidth != width || c->FHeight != height) {
            // An alTop child asked for 20 that kept 30 moves Rect.Top by -(20 - 30), ten further
            // down, so the next child starts below it.
            switch (AAlign) {
            case alTop:
                Rect.Top -= height - c->FHeight;
                break;
            case alBottom:
                Rect.Bottom += height - c->FHeight;
                break;
            case alLeft:
                Rect.Left -= width - c->FWidth;
                break;
            case alRight:
                Rect.Right += width - c->FWidth;
                break;
            case alClient:
                Rect.Right += width - c->FWidth;
                Rect.Bottom += height - c->FHeight;
                break;
            default:
                break;
            }
        }
    }
}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    bool work = false;
    for (int32_t i = 0; i < ControlCount() && !work; ++i) {
        TControl* c = Controls(i);
        work = c->FAlign != alNone || c->FAnchors != TAnchors{akLeft, akTop};
    }
    if (work) {
        AdjustClientRect(Rect);
        // The order decides who gets the corners: top and bottom strips span the full width, left
        // and right the height between them, alClient the rest.
        for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient, alCustom, alNone})
            DoAlign(a, AControl, Rect);
    }
    if (FShowing && FAutoSize)
        AdjustSize();
}

} // namespace vcl
