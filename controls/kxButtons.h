// The package's buttons: the glyph engine that keeps every button's picture (one to four
// cells, a state image each, made on first use into an image list shared by all pictures
// of one size), the push button with stock kinds, flat and themed looks and a drop-down
// menu, the command link, and the routines that lay out a row of push buttons.
#pragma once

#include "controls/kxExtCtrls.h"

#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Lets the parent of a graphic button erase its background into DC, the origin moved by
// the control's position meanwhile.
void PerformEraseBackground(vcl::TControl* Control, win::HDC DC);

// ---- Types --------------------------------------------------------------------------

enum TkxButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
using TkxNumGlyphs = int32_t;
enum TkxButtonStyle : uint8_t { bstButton, bstDropDown };
enum TkxBtnDrawStyle : uint8_t { bdsDefault, bdsThemed, bdsToolBtn };
enum TkxSeparator : uint8_t { spLeft, spRight };
using TkxSeparators = vcl::TSet<TkxSeparator>;

using TOnVirtualUnfocus = std::function<void(vcl::TObject* Sender, bool& ADone)>;

// Get and set the handler that replaces the virtual unfocus.
class IkxVirtualUnfocusEvent {
public:
    static constexpr const char* GUID = "{010143A4-39DA-4126-9542-3C4352A05AA5}";
    virtual TOnVirtualUnfocus GetOnVirtualUnfocus() const = 0;
    virtual void SetOnVirtualUnfocus(const TOnVirtualUnfocus& Value) = 0;

protected:
    ~IkxVirtualUnfocusEvent() = default;
};

// A button that sizes itself to its picture and caption.
class IkxButtonAutoSize {
public:
    static constexpr const char* GUID = "{863675B2-06E1-4482-A835-6169C2327E33}";
    virtual int32_t GetWidth() const = 0;
    virtual void SetWidth(int32_t Value) = 0;
    virtual void AdjustSize() = 0;

protected:
    ~IkxButtonAutoSize() = default;
};

// ---- Glyph lists and the cache ------------------------------------------------------

// An image list of one picture size whose freed slots are used again; it never shrinks.
class TGlyphList : public vcl::TCustomImageList {
public:
    TGlyphList(int32_t AWidth, int32_t AHeight);

    int32_t AllocateSlot();
    int32_t AddImage(vcl::TBitmap* Image, vcl::TColor MaskColor);
    void RemoveImage(int32_t Index);
    int32_t UsedCount() const { return FUsedCount; }
    // The glyphs holding this list; it is freed only when none holds it and no slot is used.
    int32_t Holders() const { return FHolders; }
    void Hold() { ++FHolders; }
    void Unhold() { --FHolders; }

private:
    std::vector<bool> FUsed;
    int32_t FUsedCount = 0;
    int32_t FHolders = 0;
};

class TGlyphCache {
public:
    // The last-made list of that size, made when there is none.
    TGlyphList* ListFor(int32_t AWidth, int32_t AHeight);
    // Frees the list when nothing uses it any more.
    void ReleaseList(TGlyphList* List);
    bool IsEmpty() const { return FLists.empty(); }
    size_t Count() const { return FLists.size(); }

private:
    std::vector<std::unique_ptr<TGlyphList>> FLists;
};

// The process's cache, nullptr while no glyph exists (user-interface thread only).
TGlyphCache* SharedGlyphCache();

// ---- TButtonGlyph -------------------------------------------------------------------

class TButtonGlyph {
public:
    TButtonGlyph();
    ~TButtonGlyph();
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;

    vcl::TBitmap* Source() const { return FSource.get(); }
    // Copies the bitmap (nullptr empties the picture); a width that is a multiple of the
    // height up to four times sets the cell count.
    void SetSource(vcl::TBitmap* Bitmap);
    int32_t CellCount() const { return FCellCount; }
    void SetCellCount(int32_t Value);
    vcl::TColor MaskColor() const { return FMaskColor; }
    TGlyphList* List() const { return FList; }
    int32_t StateIndex(vcl::TButtonState State) const { return FStateIndex[State]; }
    // The cell's size, (0, 0) without picture.
    vcl::TPoint CellSize() const;

    // The image of the state in List, made on first use; -1 without picture.
    int32_t StateImage(vcl::TButtonState State);
    // Gives every state image back; the next paint makes them again.
    void DropImages();

    void PaintGlyph(vcl::TCanvas* Canvas, const vcl::TPoint& GlyphPos, vcl::TButtonState State, bool Transparent,
                    bool Themed);
    void PaintCaption(vcl::TCanvas* Canvas, const std::string& Caption, bool Html, const vcl::TRect& TextBounds,
                      vcl::TButtonState State, uint32_t BiDiFlags, bool Themed);
    void ComputeLayout(vcl::TCanvas* Canvas, const vcl::TRect& Client, const vcl::TPoint& Offset,
                       const std::string& Caption, bool Html, TkxButtonLayout Layout, vcl::TTextLayout TextLayout,
                       int32_t Margin, int32_t Spacing, vcl::TPoint& GlyphPos, vcl::TRect& TextBounds,
                       uint32_t BiDiFlags);
    void PaintFace(vcl::TCanvas* Canvas, const vcl::TRect& Client, const vcl::TPoint& Offset,
                   const std::string& Caption, bool Html, TkxButtonLayout Layout, vcl::TTextLayout TextLayout,
                   int32_t Margin, int32_t Spacing, vcl::TButtonState State, bool Transparent, bool Themed,
                   uint32_t BiDiFlags, vcl::TRect& TextBounds);

    std::function<void()> OnGlyphChange;

private:
    void SourceChanged(vcl::TObject* Sender);
    void MakeImage(vcl::TButtonState State, vcl::TBitmap* Work, int32_t Cell);
    void MakeDisabledImage(vcl::TBitmap* Work, int32_t Cell);

    std::unique_ptr<vcl::TBitmap> FSource;
    TGlyphList* FList = nullptr;
    int32_t FStateIndex[4] = {-1, -1, -1, -1};
    vcl::TColor FMaskColor = vcl::clOlive;
    int32_t FCellCount = 1;
};

// ---- Shared pieces of the buttons ---------------------------------------------------

// The drop arrow: three lines of 5, 3 and 1 pixels from (W - D, Y) down.
void DrawDropArrow(vcl::TCanvas* Canvas, int32_t W, int32_t D, int32_t Y);

// The picture of the image list's images from Index on, NumGlyphs side by side on
// clFuchsia, into Glyph; false when the index is outside 0..255 or the list.
bool ImageListGlyph(vcl::TCustomImageList* Images, int32_t Index, int32_t NumGlyphs, vcl::TBitmap* Glyph);

// A button's picture: its own glyph, or images of an image list, which it follows as the
// list changes. The owning control repaints on every change.
class TkxButtonPicture {
public:
    TkxButtonPicture(const TkxButtonPicture&) = delete;
    TkxButtonPicture& operator=(const TkxButtonPicture&) = delete;

    vcl::TImageIndex ImageIndex() const { return FImageIndex; }
    void SetImageIndex(vcl::TImageIndex Value);
    vcl::TCustomImageList* ImageList() const { return FImageList; }
    void SetImageList(vcl::TCustomImageList* Value);
    TkxNumGlyphs NumGlyphs() const { return FGlyph->CellCount(); }
    void SetNumGlyphs(TkxNumGlyphs Value);
    // Whether a picture of the button's own is kept when an action brings an image.
    bool UseButtonGlyph() const { return FUseButtonGlyph; }
    void SetUseButtonGlyph(bool Value) { FUseButtonGlyph = Value; }
    TButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }

protected:
    // Control: the button itself, which this is a base of.
    explicit TkxButtonPicture(vcl::TControl* Control);
    ~TkxButtonPicture();

    // The action's image as the picture, unless the button keeps a picture of its own.
    void TakeActionImage(vcl::TObject* Sender);
    // Forgets the image list that is being freed.
    void PictureNotification(vcl::TComponent* AComponent, vcl::TOperation Operation);
    void RebuildImageListGlyph();

    vcl::TControl* const FButton;
    std::unique_ptr<TButtonGlyph> FGlyph;
    std::unique_ptr<vcl::TChangeLink> FImageChangeLink;
    vcl::TImageIndex FImageIndex = -1;
    vcl::TCustomImageList* FImageList = nullptr;
    bool FUseButtonGlyph = true;
};

// The picture-and-caption settings of the speed button and the push button.
class TkxButtonFace : public TkxButtonPicture {
public:
    TkxButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TkxButtonStyle Value);
    TkxBtnDrawStyle DrawStyle() const { return FDrawStyle; }
    void SetDrawStyle(TkxBtnDrawStyle Value);
    vcl::TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(vcl::TPopupMenu* Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool HtmlFormatted() const { return FHtmlFormatted; }
    void SetHtmlFormatted(bool Value);
    TkxButtonLayout Layout() const { return FLayout; }
    void SetLayout(TkxButtonLayout Value);
    int32_t Margin() const { return FMargin; }
    void SetMargin(int32_t Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value);
    int32_t Spacing() const { return FSpacing; }
    void SetSpacing(int32_t Value);
    vcl::TTextLayout TextLayout() const { return FTextLayout; }
    void SetTextLayout(vcl::TTextLayout Value);

protected:
    using TkxButtonPicture::TkxButtonPicture;

    // Forgets the drop-down menu or the image list that is being freed.
    void FaceNotification(vcl::TComponent* AComponent, vcl::TOperation Operation);
    // The reading-order flags, with DT_NOPREFIX when accelerators are off.
    uint32_t TextFlags() const;
    // The width the picture takes in an automatic size: 0 without picture, and when the
    // caption stands above or below it.
    int32_t PictureWidth(const std::string& Caption) const;
    // The caption as one line on Canvas in the button's font, plain or HTML.
    vcl::TRect CaptionExtent(vcl::TCanvas* Canvas, const std::string& Caption) const;
    // Width W and height H, no less than the minimums, on the sides the alignment leaves free.
    void FitSize(int32_t W, int32_t H, int32_t MinWidth, int32_t MinHeight);

    TkxButtonStyle FButtonStyle = bstButton;
    TkxBtnDrawStyle FDrawStyle = bdsThemed;
    vcl::TPopupMenu* FDropdownMenu = nullptr;
    bool FFlat = false;
    bool FHtmlFormatted = false;
    TkxButtonLayout FLayout = blGlyphLeft;
    int32_t FMargin = -1;
    bool FShowAccelChar = true;
    bool FShowText = true;
    int32_t FSpacing = 4;
    vcl::TTextLayout FTextLayout = vcl::tlCenter;
};

// ---- TkxSpeedButton, TkxTaskButton -------------------------------------------------

// The message that tells the buttons of a parent about a group change (WParam the group
// index, LParam the sender).
constexpr vcl::UINT CM_BUTTONGROUPCHANGED = 0xB051;

class TkxSpeedButton;

class TkxSpeedButtonActionLink : public vcl::TControlActionLink {
public:
    explicit TkxSpeedButtonActionLink(vcl::TControl* AClient);
    bool IsCheckedLinked() override;
    bool IsGroupIndexLinked() override;
    bool IsImageIndexLinked() override;
    void SetChecked(bool Value) override;
    void SetGroupIndex(int32_t Value) override;
};

// A tool button: a picture and a caption (plain or HTML, shortened to fit on request),
// groups of which one button is down, a drop-down menu with a split drop part, and a
// virtual unfocus that lets the form's focused control finish its input first.
class TkxSpeedButton : public vcl::TGraphicControl,
                       public TkxButtonFace,
                       public IkxVirtualUnfocusEvent,
                       public IkxButtonAutoSize {
public:
    explicit TkxSpeedButton(vcl::TComponent* AOwner);
    ~TkxSpeedButton() override;

    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);
    bool CaptionAdjust() const { return FCaptionAdjust; }
    void SetCaptionAdjust(bool Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    vcl::TBitmap* Glyph() const { return GetGlyph(); }
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t Value);
    TkxSeparators Separators() const { return FSeparators; }
    void SetSeparators(TkxSeparators Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool VirtualUnfocus() const { return FVirtualUnfocus; }
    void SetVirtualUnfocus(bool Value) { FVirtualUnfocus = Value; }
    void SetAutoSize(bool Value) override;

    vcl::TButtonState State() const { return FState; }
    bool MouseInControl() const { return FMouseInControl; }
    bool Pressing() const { return FPressing; }

    vcl::TNotifyEvent OnMiddleClick;
    vcl::TNotifyEvent OnDropMenuDown;
    TOnVirtualUnfocus OnVirtualUnfocus;

    // IkxVirtualUnfocusEvent, IkxButtonAutoSize.
    TOnVirtualUnfocus GetOnVirtualUnfocus() const override { return OnVirtualUnfocus; }
    void SetOnVirtualUnfocus(const TOnVirtualUnfocus& Value) override { OnVirtualUnfocus = Value; }
    int32_t GetWidth() const override { return Width(); }
    void SetWidth(int32_t Value) override { vcl::TGraphicControl::SetWidth(Value); }
    void AdjustSize() override;

    void Click() override;
    void Dispatch(vcl::TMessage& Message) override;

    // The caption as painted: empty without ShowText, shortened with CaptionAdjust.
    virtual void GetDisplayCaption(std::string& Result);
    virtual void SetGlyph(vcl::TBitmap* Value);

protected:
    virtual void AdjustCaption(const std::string& Text, std::string& Result);
    virtual void DoVirtualUnfocus();
    virtual vcl::TBitmap* GetGlyph() const { return FGlyph->Source(); }
    virtual void PreparePaint();
    virtual void PaintClassic();
    virtual void PaintToolButton();
    virtual void PaintThemed();
    virtual void MiddleClick();
    virtual void DropDown();
    virtual void DropDownClick();

    void Paint() override;
    void Loaded() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void ActionChange(vcl::TObject* Sender, bool CheckDefaults) override;
    vcl::TControlActionLinkClass GetActionLinkClass() const override;

    void UpdateTracking();
    // Whether the mouse is followed for the hot look.
    virtual bool TracksMouse() const { return true; }
    // Another button of the group went down and released this one.
    virtual void GroupReleased() {}
    // The picture and caption into R with the button's settings.
    void PaintPictureAndCaption(vcl::TRect R, const vcl::TPoint& Offset, bool Transparent, bool Themed);

private:
    void NotifyGroup();
    void GroupChanged(vcl::TMessage& Message);

    bool FAllowAllUp = false;
    bool FCaptionAdjust = false;
    bool FDown = false;
    int32_t FGroupIndex = 0;
    TkxSeparators FSeparators;
    bool FTransparent = true;
    bool FVirtualUnfocus = true;
    vcl::TButtonState FState = vcl::bsUp;
    bool FMouseInControl = false;
    // The left or middle button went down inside and is still held.
    bool FPressing = false;
    // The menu is showing; a click meanwhile neither clicks nor drops again.
    bool FInDropDown = false;
};

// A speed button for task-bar-like rows: a drag over it clicks it (when it has a linked
// control), a drop on it goes to the linked control.
class TkxTaskButton : public TkxSpeedButton {
public:
    explicit TkxTaskButton(vcl::TComponent* AOwner);

    vcl::TControl* LinkedControl() const { return FLinkedControl; }
    void SetLinkedControl(vcl::TControl* Value);

    void DragDrop(vcl::TObject* Source, int32_t X, int32_t Y) override;

protected:
    void DragOver(vcl::TObject* Source, int32_t X, int32_t Y, vcl::TDragState State, bool& Accept) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    vcl::TControl* FLinkedControl = nullptr;
};

// ---- TkxCustomComboButton, TkxComboButton -------------------------------------------

// The small button at the right edge of an edit: a combo-box arrow, three dots or a free
// picture.
class TkxCustomComboButton : public TkxSpeedButton {
public:
    explicit TkxCustomComboButton(vcl::TComponent* AOwner);

    bool Custom() const { return FCustom; }
    void SetCustom(bool Value);
    bool Ellipsis() const { return FEllipsis; }
    void SetEllipsis(bool Value);

    // The three squares of the ellipsis in R: their top-left corners and their size.
    static void EllipsisSquares(const vcl::TRect& R, int32_t Width, vcl::TPoint (&Corners)[3], int32_t& Size);

protected:
    void PaintClassic() override;
    void PaintThemed() override;
    void Paint() override;
    // Only a flat combo button is hot under the mouse.
    bool TracksMouse() const override { return Flat(); }
    void GroupReleased() override;
    // The action's group index, and its image as the picture when the button has none.
    void ActionChange(vcl::TObject* Sender, bool CheckDefaults) override;

private:
    void UpdateState();
    void PaintEllipsis(const vcl::TRect& R, vcl::TColor Color);
    void PaintArrow(vcl::TColor Color, int32_t DX, int32_t DY);

    bool FCustom = false;
    bool FEllipsis = false;
};

class TkxComboButton : public TkxCustomComboButton {
public:
    using TkxCustomComboButton::TkxCustomComboButton;
};

// ---- TkxCustomButton, TkxButton -----------------------------------------------------

// The stock picture of a kind (nullptr for the kinds without one), kept until unit end.
vcl::TBitmap* GetBitBtnGlyph(vcl::TBitBtnKind Kind);

class TkxCustomButton;

class TkxButtonActionLink : public vcl::TControlActionLink {
public:
    explicit TkxButtonActionLink(vcl::TControl* AClient);
    bool IsImageIndexLinked() override;
    void SetImageIndex(int32_t Value) override;
};

class TkxCustomButton : public vcl::TButton, public TkxButtonFace, public IkxButtonAutoSize {
public:
    // The face's style, not the system style of the class library's button.
    using TkxButtonFace::ButtonStyle;
    using TkxButtonFace::SetButtonStyle;
    explicit TkxCustomButton(vcl::TComponent* AOwner);
    ~TkxCustomButton() override;

    bool DrawFocus() const { return FDrawFocus; }
    void SetDrawFocus(bool Value);
    vcl::TBitmap* Glyph() const { return FGlyph->Source(); }
    void SetGlyph(vcl::TBitmap* Value);
    // bkCustom once Default, Cancel, ModalResult or the picture no longer match the kind.
    vcl::TBitBtnKind Kind() const;
    void SetKind(vcl::TBitBtnKind Value);
    bool ThemesEnabled() const { return FDrawStyle == bdsThemed; }
    void SetThemesEnabled(bool Value) { SetDrawStyle(Value ? bdsThemed : bdsDefault); }
    void SetAutoSize(bool Value) override;

    bool MouseInControl() const { return FMouseInControl; }
    bool DefaultLook() const { return FDefaultLook; }
    vcl::TButtonState DropState() const { return FDropState; }

    // Before the drop-down menu shows.
    vcl::TNotifyEvent OnDropMenuDown;

    // IkxButtonAutoSize.
    int32_t GetWidth() const override { return Width(); }
    void SetWidth(int32_t Value) override { vcl::TButton::SetWidth(Value); }
    void AdjustSize() override;

    void Click() override;
    void Dispatch(vcl::TMessage& Message) override;

protected:
    virtual void PaintClassic(const vcl::TDrawItemStruct& DrawItem);
    virtual void PaintToolButton(const vcl::TDrawItemStruct& DrawItem);
    virtual void PaintThemed(const vcl::TDrawItemStruct& DrawItem);
    virtual void DropDown();
    virtual void DropDownClick();

    void CreateHandle() override;
    void CreateParams(vcl::TCreateParams& Params) override;
    void SetButtonStyle(bool ADefault) override;
    void ActionChange(vcl::TObject* Sender, bool CheckDefaults) override;
    vcl::TControlActionLinkClass GetActionLinkClass() const override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    vcl::TCanvas* Canvas() const { return FCanvas.get(); }
    std::string DisplayCaption() const { return FShowText ? Caption() : std::string(); }

private:
    void DrawItem(const vcl::TDrawItemStruct& Item);
    void UpdateTracking();

    std::unique_ptr<vcl::TCanvas> FCanvas;
    bool FDrawFocus = true;
    vcl::TBitBtnKind FKind = vcl::bkCustom;
    bool FMouseInControl = false;
    bool FDefaultLook = false;
    vcl::TButtonState FDropState = vcl::bsUp;
    bool FUserGlyph = false;
};

class TkxButton : public TkxCustomButton {
public:
    using TkxCustomButton::TkxCustomButton;
};

// ---- TkxCustomCommandButton, TkxCommandButton ---------------------------------------

// A command link: a bold title and a smaller note below it ("Title|Note"), drawn flat in
// the colours of the visual scheme.
class TkxCustomCommandButton : public vcl::TCustomControl, public TkxButtonPicture {
public:
    explicit TkxCustomCommandButton(vcl::TComponent* AOwner);
    ~TkxCustomCommandButton() override;

    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    vcl::TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(vcl::TModalResult Value) { FModalResult = Value; }
    vcl::TBitmap* Glyph() const { return FGlyph->Source(); }
    void SetGlyph(vcl::TBitmap* Value);
    void SetAutoSize(bool Value) override;

    // Answers Enter.
    bool Active() const { return FActive; }
    const std::string& Title() const { return FTitle; }
    const std::string& Note() const { return FNote; }
    const vcl::TRect& TitleRect() const { return FTitleRect; }
    const vcl::TRect& NoteRect() const { return FNoteRect; }
    bool Pressed() const { return FPressed; }
    bool MouseInControl() const { return FMouseInControl; }
    bool InClick() const { return FInClick; }

    void Click() override;
    void Dispatch(vcl::TMessage& Message) override;

protected:
    virtual void MeasureTexts();
    virtual void MouseEntered();
    virtual void MouseLeft();
    virtual void EnabledChanged();
    void AdjustSize() override;

    void Paint() override;
    void CreateHandle() override;
    void ActionChange(vcl::TObject* Sender, bool CheckDefaults) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    void PaintBackground(uint8_t Scheme, bool Focused, const vcl::TRect& R);
    vcl::TColor FrameColor(uint8_t Scheme, bool Focused) const;
    void DrawTextLine(const std::string& Text, vcl::TRect Rect, bool Enabled);

    bool FFlat = true;
    bool FDefault = false;
    bool FCancel = false;
    vcl::TModalResult FModalResult = vcl::mrNone;
    bool FActive = false;
    std::string FTitle;
    std::string FNote;
    vcl::TRect FTitleRect;
    vcl::TRect FNoteRect;
    uint32_t FDrawFlags = 0;
    bool FPressed = false;
    bool FMouseInControl = false;
    bool FInClick = false;
};

class TkxCommandButton : public TkxCustomCommandButton {
public:
    using TkxCustomCommandButton::TkxCustomCommandButton;
};

// ---- Button rows --------------------------------------------------------------------

using TkxControls = std::vector<vcl::TControl*>;

// Sizes every push button of the row to its content, then all to the widest plus Extra;
// returns that width. Controls that are no push buttons are left alone.
int32_t RecalcBtnWidth(const TkxControls& Buttons, int32_t Extra);
void AdjustButtonsL(const TkxControls& Buttons, int32_t Margin, int32_t Spacing);
void AdjustButtonsR(const TkxControls& Buttons, int32_t Margin, int32_t Spacing);
// Centred in Width (0: the first button's parent's client width).
void AdjustButtonsC(const TkxControls& Buttons, int32_t Width, int32_t Spacing);
// Alignment 0 left, 1 right, 2 centre; other values do nothing.
void AdjustButtons(int32_t Alignment, const TkxControls& Buttons, int32_t Margin, int32_t Spacing);
void AdjustButtonsEx(int32_t Alignment, const TkxControls& Buttons, vcl::TAnchors Anchors, int32_t Margin,
                     int32_t Spacing);
void AdjustButtonsExR(const TkxControls& Buttons, vcl::TAnchors Anchors, int32_t Margin, int32_t Spacing);

// Unit end: frees the stock pictures.
void FinalizeKxButtons();
