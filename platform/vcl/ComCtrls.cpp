/*
 * Runs a tabbed control that draws its own tabs and shows one of its sheets at a time. Sheets join
 * and leave through TTabSheet::SetPageControl, which keeps the parent and the page list in step.
 * Clicks and arrow keys go through ChangeActivePage, which asks OnChanging and reports OnChange,
 * while SetActivePage switches without events. Painting, hit testing and the page area rest on the
 * same tab measurements, so a change of caption, font or tab visibility ends in TabsChanged. Page
 * indexes count each sheet; tab indexes skip sheets whose tab is hidden.
 */
#include "platform/vcl/ComCtrls.h"

#include "platform/win/Gdi.h"

#include <algorithm>

namespace vcl {

namespace {

// The border between the display rectangle and the frame of the page area.
constexpr int32_t kStandardBorder = 4;
// Room around a tab's text, and how far the active tab stands out.
constexpr int32_t kTabPadding = 6;
constexpr int32_t kActiveRaise = 2;

constexpr UINT kTabTextFlags = win::DT_SINGLELINE | win::DT_CENTER | win::DT_VCENTER;

// The extent of a tab text ("&" marks the accelerator) in the font.
TSize TabTextExtent(TFont* Font, const std::string& Text) {
    win::HDC dc = win::GetDC(0);
    win::HGDIOBJ old = win::SelectObject(dc, Font->Handle());
    win::RECT r{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing, under the flags PaintTab draws with. An empty text is
    // measured as a space so that its tab still gets an extent.
    win::DrawTextA(dc, Text.empty() ? std::string(" ") : Text, -1, &r, kTabTextFlags | win::DT_CALCRECT);
    win::SelectObject(dc, old);
    win::ReleaseDC(0, dc);
    return {r.Width(), r.Height()};
}

} // namespace

// ---- TTabSheet ----------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks});
    SetAlign(alClient);
    SetVisible(false);
    SetColor(clBtnFace);
    SetParentColor(false);
}

TTabSheet::~TTabSheet() {
    // Takes the sheet out of the control's page list. When the control is destroyed first, it has
    // already cleared FPageControl and this returns at once.
    SetPageControl(nullptr);
}

void TTabSheet::SetPageControl(TPageControl* Value) {
    if (FPageControl == Value)
        return;
    if (FPageControl)
        FPageControl->RemovePage(this);
    // The parent comes before InsertPage, which may show the sheet at once.
    SetParent(Value);
    if (Value)
        Value->InsertPage(this);
}

int32_t TTabSheet::PageIndex() const {
    if (!FPageControl)
        return -1;
    auto& pages = FPageControl->FPages;
    return int32_t(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int32_t Value) {
    if (FPageControl)
        FPageControl->MovePage(this, Value);
}

// With sheets A, B and C and B's tab hidden, C has page index 2 and tab index 1;
// TPageControl::TabPage turns 1 back into C.
int32_t TTabSheet::TabIndex() const {
    if (!FTabVisible || !FPageControl)
        return -1;
    int32_t index = 0;
    for (TTabSheet* page : FPageControl->FPages) {
        if (page == this)
            return index;
        if (page->FTabVisible)
            ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool Value) {
    if (FTabVisible == Value)
        return;
    FTabVisible = Value;
    if (FPageControl)
        FPageControl->TabsChanged();
}

void TTabSheet::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_TEXTCHANGED && FPageControl)
        FPageControl->TabsChanged();
    TWinControl::Dispatch(Message);
}

// ---- TPageControl -------------------------------------------------------------------

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks});
    SetBounds(Left(), Top(), 289, 193);
    SetTabStop(true);
    SetColor(clBtnFace);
    SetParentColor(false);
}

TPageControl::~TPageControl() {
    // The sheets go with the control's children; they must not call back into it.
    for (TTabSheet* page : FPages)
        page->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

void TPageControl::InsertPage(TTabSheet* Page) {
    FPages.push_back(Page);
    Page->FPageControl = this;
    if (!FActivePage && Page->FTabVisible)
        SetActivePage(Page);
    TabsChanged();
}

void TPageControl::RemovePage(TTabSheet* Page) {
    // The successor is looked up while Page still has its place in the list: with A, B, C and an
    // active C leaving, it is A. The search comes round to Page itself when no other tab is
    // visible, and then no sheet is active.
    TTabSheet* next = FActivePage == Page ? FindNextPage(Page, true, true) : FActivePage;
    if (next == Page)
        next = nullptr;
    FPages.erase(std::remove(FPages.begin(), FPages.end(), Page), FPages.end());
    Page->FPageControl = nullptr;
    if (FActivePage == Page)
        FActivePage = nullptr;
    SetActivePage(next);
    TabsChanged();
}

void TPageControl::MovePage(TTabSheet* Page, int32_t NewIndex) {
    auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end() || NewIndex < 0 || NewIndex >= PageCount())
        return;
    // NewIndex is the place after the move: moving A to 2 in A, B, C leaves B, C after the erase
    // and B, C, A after the insert. The range check against the full count keeps the insert
    // position at or before the end.
    FPages.erase(it);
    FPages.insert(FPages.begin() + NewIndex, Page);
    TabsChanged();
}

void TPageControl::TabsChanged() {
    Realign();
    Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* Page) {
    if (Page && Page->FPageControl != this)
        return;
    if (Page == FActivePage)
        return;
    TTabSheet* old = FActivePage;
    FActivePage = Page;
    if (Page) {
        // The new sheet is up before the old one is hidden, so the page area is not bare in
        // between.
        Page->BringToFront();
        Page->SetVisible(true);
    }
    if (old)
        old->SetVisible(false);
    Invalidate();
}

void TPageControl::SetActivePageIndex(int32_t Value) {
    SetActivePage(Value >= 0 && Value < PageCount() ? FPages[size_t(Value)] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* Current, bool GoForward, bool CheckTabVisible) const {
    if (FPages.empty())
        return nullptr;
    const int32_t count = PageCount();
    auto it = std::find(FPages.begin(), FPages.end(), Current);
    // A Current that is not in the list, null included, starts one step before the first
    // candidate: forward from count - 1 to reach 0, backward from 0 to reach count - 1. A step
    // back adds count - 1 to avoid a negative remainder, so with 4 pages 0 becomes 3. The last
    // step lands on start again, so Current itself can be the result.
    int32_t start = it == FPages.end() ? (GoForward ? count - 1 : 0) : int32_t(it - FPages.begin());
    int32_t i = start;
    for (int32_t n = 0; n < count; ++n) {
        i = (i + (GoForward ? 1 : count - 1)) % count;
        if (!CheckTabVisible || FPages[size_t(i)]->FTabVisible)
            return FPages[size_t(i)];
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward) {
    TTabSheet* page = FindNextPage(FActivePage, GoForward, true);
    if (page && page != FActivePage)
        ChangeActivePage(page);
}

bool TPageControl::CanChange() {
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TPageControl::Change() {
    if (OnChange)
        OnChange(this);
}

void TPageControl::ChangeActivePage(TTabSheet* Page) {
    // A click on the active tab ends at the first test, so OnChanging is not raised for it; a
    // handler that clears allow keeps the old sheet.
    if (Page == FActivePage || !CanChange())
        return;
    SetActivePage(Page);
    Change();
}

void TPageControl::ShowControl(TControl* AControl) {
    if (auto* page = dynamic_cast<TTabSheet*>(AControl); page && page->FPageControl == this)
        SetActivePage(page);
}

int32_t TPageControl::TabCount() const {
    return int32_t(std::count_if(FPages.begin(), FPages.end(), [](TTabSheet* p) { return p->FTabVisible; }));
}

TTabSheet* TPageControl::TabPage(int32_t TabIndex) const {
    int32_t index = 0;
    for (TTabSheet* page : FPages)
        if (page->FTabVisible && index++ == TabIndex)
            return page;
    return nullptr;
}

int32_t TPageControl::TabHeight() {
    return TabTextExtent(Font(), "Wg").cy + kTabPadding;
}

TRect TPageControl::TabRect(int32_t TabIndex) {
    const int32_t height = TabHeight();
    int32_t x = kActiveRaise;
    for (int32_t i = 0; i < TabCount(); ++i) {
        // With texts 30 and 40 wide the first tab spans 2 to 44 and the second 44 to 96. The
        // active tab's overhang is left out here; PaintTab adds it.
        const int32_t width = TabTextExtent(Font(), TabPage(i)->Caption()).cx + 2 * kTabPadding;
        if (i == TabIndex)
            return {x, kActiveRaise, x + width, height};
        x += width;
    }
    return {};
}

int32_t TPageControl::IndexOfTabAt(int32_t X, int32_t Y) {
    for (int32_t i = 0; i < TabCount(); ++i) {
        const TRect r = TabRect(i);
        // Y counts from 0, not from r.Top, so the band into which the active tab rises can be
        // clicked too.
        if (X >= r.Left && X < r.Right && Y >= 0 && Y < r.Bottom)
            return i;
    }
    return -1;
}

TRect TPageControl::DisplayRect() {
    TRect r = ClientRect();
    Perform(TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

void TPageControl::AdjustClientRect(TRect& Rect) {
    Rect = DisplayRect();
}

void TPageControl::WndProc(TMessage& Message) {
    if (Message.Msg == TCM_ADJUSTRECT) {
        auto* r = reinterpret_cast<TRect*>(Message.LParam);
        const int32_t top = TabCount() > 0 ? TabHeight() : 0;
        // WParam 0 turns the outer rectangle into the page area, and other values go back. With
        // tabs 19 high, 0, 0, 289, 193 becomes 4, 23, 285, 189, and the reverse restores it.
        const int32_t d = Message.WParam == 0 ? 1 : -1;
        r->Left += d * kStandardBorder;
        r->Top += d * (top + kStandardBorder);
        r->Right -= d * kStandardBorder;
        r->Bottom -= d * kStandardBorder;
        Message.Result = 0;
        return;
    }
    TWinControl::WndProc(Message);
}

void TPageControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_LBUTTONDOWN: {
        TWinControl::Dispatch(Message);
        const int32_t tab = IndexOfTabAt(win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam));
        if (tab >= 0) {
            if (CanFocus())
                SetFocus();
            ChangeActivePage(TabPage(tab));
        }
        break;
    }
    case win::WM_KEYDOWN:
        // The arrows switch sheets while the control itself has the focus; otherwise the key takes
        // the usual way through the base class.
        if ((Message.WParam == win::VK_LEFT || Message.WParam == win::VK_RIGHT) && Focused()) {
            SelectNextPage(Message.WParam == win::VK_RIGHT);
            Message.Result = 0;
            break;
        }
        TWinControl::Dispatch(Message);
        break;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(Message);
        TabsChanged();
        break;
    default:
        TWinControl::Dispatch(Message);
        break;
    }
}

void TPageControl::PaintTab(win::HDC DC, int32_t TabIndex, bool Active) {
    TRect tab = TabRect(TabIndex);
    // The active tab grows by 2 on both sides, up to the top edge, and one pixel down over the
    // frame's line, so that it runs into the page.
    if (Active)
        tab = {tab.Left - kActiveRaise, 0, tab.Right + kActiveRaise, tab.Bottom + 1};
    win::RECT r{tab.Left, tab.Top, tab.Right, tab.Bottom};
    win::FillRect(DC, &r, win::GetSysColorBrush(win::COLOR_BTNFACE));
    win::DrawEdge(DC, &r, win::EDGE_RAISED, win::BF_LEFT | win::BF_TOP | win::BF_RIGHT | win::BF_SOFT);
    if (!Active)
        win::OffsetRect(&r, 0, 1);
    win::SelectObject(DC, Font()->Handle());
    win::SetBkMode(DC, win::TRANSPARENT);
    win::SetTextColor(DC, win::GetSysColor(Enabled() ? win::COLOR_BTNTEXT : win::COLOR_GRAYTEXT));
    win::DrawTextA(DC, TabPage(TabIndex)->Caption(), -1, &r, kTabTextFlags);
}

void TPageControl::PaintWindow(win::HDC DC) {
    const TRect client = ClientRect();
    win::RECT all{client.Left, client.Top, client.Right, client.Bottom};
    win::FillRect(DC, &all, win::GetSysColorBrush(win::COLOR_BTNFACE));
    const int32_t top = TabCount() > 0 ? TabHeight() : 0;
    win::RECT frame{client.Left, client.Top + top, client.Right, client.Bottom};
    win::DrawEdge(DC, &frame, win::EDGE_RAISED, win::BF_RECT | win::BF_SOFT);
    const int32_t active = FActivePage ? FActivePage->TabIndex() : -1;
    // The active tab is painted last because it overlaps its neighbours and the frame.
    for (int32_t i = 0; i < TabCount(); ++i)
        if (i != active)
            PaintTab(DC, i, false);
    if (active >= 0)
        PaintTab(DC, active, true);
}

} // namespace vcl
