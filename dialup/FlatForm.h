// The dial-up manager's borderless base form: its own title bar (icon, bold title, help and
// close buttons), a frame of two one-pixel lines on every side that sizes the window when
// dragged, a size grip, and the active and inactive colours of title and frame.
#pragma once

#include "controls/kxButtons.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxForm.h"
#include "controls/kxLabels.h"

#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

#include <array>
#include <string>

class TFlatForm : public TkxForm {
public:
    explicit TFlatForm(vcl::TComponent* AOwner);

    virtual std::string GetCaption() const;
    virtual void SetCaption(const std::string& Value);
    virtual void UpdateLayout();
    virtual TkxFormBounds GetFormBounds() const;
    // Applies each of the four parts that is 0 or more.
    virtual void SetFormBounds(const TkxFormBounds& Rect);

    bool SysImage_Visible() const;
    void SetSysImage_Visible(bool Value);
    bool Help_Visible() const;
    void SetHelp_Visible(bool Value);
    bool Sizeable() const { return FSizeable; }
    void SetSizeable(bool Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    // A minimum height below 40 or width below 100 is raised to them.
    void SetConstraints(int32_t MinWidth, int32_t MinHeight, int32_t MaxWidth = 0, int32_t MaxHeight = 0);

    // The pen of the dark frame lines and of the first title line.
    void SetFrameColor(vcl::TColor Colour);
    void AppEventsActivate(vcl::TObject* Sender);
    void AppEventsDeactivate(vcl::TObject* Sender);
    // Moves or sizes the window by the Tag of the control pressed.
    void SizeAndMoveByMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X,
                                int32_t Y);
    void btnXCloseClick(vcl::TObject* Sender);
    void actHelpExecute(vcl::TObject* Sender);

    TkxLabel* lblTitle;
    vcl::TImage* imgSys;
    TkxSpeedButton* btnXHelp;
    TkxSpeedButton* btnXClose;
    vcl::TShape* shpTopLine1;
    vcl::TShape* shpTopLine2;
    vcl::TShape* shpFrameTop1;
    vcl::TShape* shpFrameTop2;
    vcl::TShape* shpFrameLeft1;
    vcl::TShape* shpFrameLeft2;
    vcl::TShape* shpFrameRight1;
    vcl::TShape* shpFrameRight2;
    vcl::TShape* shpFrameBottom1;
    vcl::TShape* shpFrameBottom2;
    TkxSizer* Sizer;
    vcl::TApplicationEvents* AppEvents;
    vcl::TActionList* ActionList;
    vcl::TAction* actClose;
    vcl::TAction* actHelp;

protected:
    vcl::TShape* FrameLine(const char* Name, vcl::TAlign Align, vcl::TColor Colour, vcl::TCursor Cursor, int32_t Tag);
    // The eight frame lines.
    std::array<vcl::TShape*, 8> FrameLines() const;

private:
    bool FFlat = false;
    bool FSizeable = false;
};
