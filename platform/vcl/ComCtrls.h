// The class library's common controls that the programs use: the page control with its
// tab sheets, the progress bar and the status bar.
//
// The page control draws and hit-tests its tabs itself, as the system's tab control would
// (there is no Qt tab bar underneath, so Qt adds no mnemonics of its own and an "&" in a
// tab text reaches the class library's accelerator handling once). Its display area, where
// the pages lie, comes from TCM_ADJUSTRECT through WndProc, so that a descendant can change
// it.
//
// The progress bar is Qt's, without its percentage text; the step arithmetic is the
// system's: StepIt past the maximum starts over from the minimum.
//
// The status bar paints itself (ComCtrlsStatusBar.cpp): its panels side by side from the
// left, each sunken with its text, or the one simple panel over the whole width.
#pragma once

#include "platform/vcl/Controls.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

constexpr UINT TCM_FIRST = 0x1300;
// WParam 0: LParam (a RECT) goes from the window rectangle to the display rectangle;
// WParam 1 the other way.
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;

class TPageControl;

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// A page of a page control; its caption is the tab's text, its hint the tab's hint.
class TTabSheet : public TWinControl {
    friend class TPageControl;

public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* Value);
    // The position among the page control's pages (-1 without page control).
    int32_t PageIndex() const;
    void SetPageIndex(int32_t Value);
    // The position among the visible tabs (-1 when the tab is hidden).
    int32_t TabIndex() const;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool Value);

    void Dispatch(TMessage& Message) override;

private:
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
};

class TPageControl : public TWinControl {
    friend class TTabSheet;

public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int32_t PageCount() const { return int32_t(FPages.size()); }
    TTabSheet* Pages(int32_t Index) const { return FPages.at(size_t(Index)); }
    TTabSheet* ActivePage() const { return FActivePage; }
    // Shows the page and hides the one before; nullptr hides all.
    void SetActivePage(TTabSheet* Page);
    int32_t ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }
    void SetActivePageIndex(int32_t Value);
    // The page of the next (or previous) visible tab after Current, wrapping.
    TTabSheet* FindNextPage(TTabSheet* Current, bool GoForward, bool CheckTabVisible) const;
    void SelectNextPage(bool GoForward);

    // The visible tabs: their count, the page of each and its rectangle.
    int32_t TabCount() const;
    TTabSheet* TabPage(int32_t TabIndex) const;
    TRect TabRect(int32_t TabIndex);
    // The visible tab at the client point, -1 over none.
    int32_t IndexOfTabAt(int32_t X, int32_t Y);
    // The rectangle the pages fill.
    TRect DisplayRect();
    int32_t TabHeight();

    // Before the user changes the page (AllowChange false keeps it), and after.
    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;

    void WndProc(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;

protected:
    virtual bool CanChange();
    virtual void Change();
    void AdjustClientRect(TRect& Rect) override;
    void PaintWindow(win::HDC DC) override;
    void ShowControl(TControl* AControl);

    // The user's choice of a page: OnChanging may refuse it, OnChange follows.
    void ChangeActivePage(TTabSheet* Page);

private:
    void InsertPage(TTabSheet* Page);
    void RemovePage(TTabSheet* Page);
    void MovePage(TTabSheet* Page, int32_t NewIndex);
    void TabsChanged();
    void PaintTab(win::HDC DC, int32_t TabIndex, bool Active);

    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
};

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* AOwner);
    ~TProgressBar() override;

    int32_t Min() const { return FMin; }
    void SetMin(int32_t Value) { SetRange(Value, FMax); }
    int32_t Max() const { return FMax; }
    void SetMax(int32_t Value) { SetRange(FMin, Value); }
    // Kept within Min and Max.
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t Value);
    int32_t Step() const { return FStep; }
    void SetStep(int32_t Value) { FStep = Value; }
    // Advances by Step; beyond Max the position wraps around to the start of the range.
    void StepIt();
    // Advances by Delta, kept within the range.
    void StepBy(int32_t Delta);

protected:
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void CreateWnd() override;
    bool NativePaint() const override { return true; }

private:
    void SetRange(int32_t AMin, int32_t AMax);
    void ApplyToWidget();

    int32_t FMin = 0;
    int32_t FMax = 100;
    int32_t FPosition = 0;
    int32_t FStep = 10;
};

class TStatusBar;

// One part of a status bar: its width in pixels and its text (Windows-1252).
class TStatusPanel {
public:
    explicit TStatusPanel(TStatusBar* Owner) : FOwner(Owner) {}

    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value);
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

private:
    TStatusBar* FOwner;
    std::string FText;
    int32_t FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels {
public:
    explicit TStatusPanels(TStatusBar* Owner) : FOwner(Owner) {}

    TStatusPanel* Add();
    int32_t Count() const { return int32_t(FItems.size()); }
    TStatusPanel* Items(int32_t Index) const { return FItems.at(size_t(Index)).get(); }
    void Delete(int32_t Index);
    void Clear();

private:
    TStatusBar* FOwner;
    std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

// Aligned to the bottom of its parent. With SimplePanel it shows SimpleText over its
// whole width instead of the panels; the last panel reaches to the right edge.
class TStatusBar : public TCustomControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return FPanels.get(); }
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool Value);
    const std::string& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const std::string& Value);
    // The grip in the bottom-right corner that sizes the form.
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool Value);

    // Where the panel lies in the client area; SimplePanel has the one panel 0.
    TRect PanelRect(int32_t Index);
    // Paints again after a panel changed.
    void PanelsChanged() { Invalidate(); }

protected:
    void Paint() override;

private:
    int32_t GripWidth() const;
    void PaintPanel(const TRect& Rect, const std::string& Text, TAlignment Alignment);

    std::unique_ptr<TStatusPanels> FPanels;
    std::string FSimpleText;
    bool FSimplePanel = false;
    bool FSizeGrip = true;
};

} // namespace vcl
