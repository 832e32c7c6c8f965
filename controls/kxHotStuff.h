// The hot box: a focusable caption that behaves like a link. It underlines its caption
// and shows it in the hot colour while the mouse is over it or it has the focus, and
// raises its click on a mouse click, a double click, Enter, Space or its accelerator.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <cstdint>
#include <string>

// Hot-tracking of the package's link-like controls; the methods in this order.
// {581B4E23-A9C1-4FB6-A19B-9BB9DE6AE83D}
class IkxHotTrack {
public:
    static constexpr const char* GUID = "{581B4E23-A9C1-4FB6-A19B-9BB9DE6AE83D}";

    virtual vcl::TColor GetFontColor() = 0;
    virtual vcl::TFontStyles GetFontStyle() = 0;
    virtual vcl::TColor GetHotColor() = 0;
    virtual vcl::TFontStyles GetHotStyles() = 0;
    virtual bool GetHotTrack() = 0;
    virtual void SetFontColor(vcl::TColor Value) = 0;
    virtual void SetFontStyle(vcl::TFontStyles Value) = 0;
    virtual void SetHotColor(vcl::TColor Value) = 0;
    virtual void SetHotStyles(vcl::TFontStyles Value) = 0;
    virtual void SetHotTrack(bool Value) = 0;

protected:
    ~IkxHotTrack() = default;
};

class TkxHotBox : public vcl::TCustomControl, public IkxHotTrack {
public:
    explicit TkxHotBox(vcl::TComponent* AOwner);

    vcl::TFontStyles HotStyles() const { return FHotStyles; }
    vcl::TColor HotColor() const { return FHotColor; }
    bool HotTrack() const { return FHotTrack; }
    vcl::TTextLayout Layout() const { return FLayout; }
    void SetLayout(vcl::TTextLayout Value);
    bool Themed() const { return FThemed; }
    void SetThemed(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool MouseInside() const { return FMouseInside; }
    // Whether the form stores Cursor: only when it differs from the hot-tracking default.
    bool IsCursorStored() const;

    vcl::TColor GetFontColor() override;
    vcl::TFontStyles GetFontStyle() override;
    vcl::TColor GetHotColor() override { return FHotColor; }
    vcl::TFontStyles GetHotStyles() override { return FHotStyles; }
    bool GetHotTrack() override { return FHotTrack; }
    void SetFontColor(vcl::TColor Value) override;
    void SetFontStyle(vcl::TFontStyles Value) override;
    void SetHotColor(vcl::TColor Value) override;
    void SetHotStyles(vcl::TFontStyles Value) override;
    void SetHotTrack(bool Value) override;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    virtual std::string GetCaptionText() const;
    // The measured caption: empty for an empty text, else its rectangle within half the
    // screen's width, 1 pixel wider.
    vcl::TRect MeasureCaption();
    void AdjustBounds();

    void Paint() override;
    void Loaded() override;
    void KeyUp(uint16_t& Key, vcl::TShiftState Shift) override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    bool CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) override;

private:
    vcl::TFontStyles FHotStyles{vcl::fsUnderline};
    vcl::TColor FHotColor = vcl::clHotLight;
    bool FHotTrack = true;
    vcl::TTextLayout FLayout = vcl::tlCenter;
    bool FThemed = true;
    bool FTransparent = false;
    bool FMouseInside = false;
};
