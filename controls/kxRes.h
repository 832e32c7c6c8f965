// The package's bitmap resources: the check box, radio button and expand button strips
// in their looks and the dialog expand button, each loaded into one process-wide bitmap on
// first request, the shared work bitmap that the self-painting controls paint into, and
// the image list of the two font-type glyphs. The unit owns all of them until
// FinalizeKxRes. User-interface thread only.
#pragma once

#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

#include <cstdint>
#include <string>

// The class library's bitmap with two words reserved for its users.
class TkxTaggedBmp : public vcl::TBitmap {
public:
    int32_t Tag1() const { return FTag1; }
    void SetTag1(int32_t Value) { FTag1 = Value; }
    int32_t Tag2() const { return FTag2; }
    void SetTag2(int32_t Value) { FTag2 = Value; }

private:
    int32_t FTag1 = 0;
    int32_t FTag2 = 0;
};

// Loads the package's bitmap of that name into Bitmap (24 bits per pixel), or else the
// program's bitmap resource; the class library's EResNotFound when neither exists.
void LoadPackageBitmap(vcl::TBitmap* Bitmap, const std::string& ResName);

// Strips of 14 x 14 cells: six states (unchecked, checked, unchecked disabled, checked
// disabled, unchecked hot, checked hot) per style, four styles ("KXRADIOBUTTONS_XP": five).
TkxTaggedBmp* GetBmpCbx();
TkxTaggedBmp* GetBmpCbx_FLAT();
TkxTaggedBmp* GetBmpCbx_XP();
TkxTaggedBmp* GetBmpCbx_Vista();
TkxTaggedBmp* GetBmpRbt();
TkxTaggedBmp* GetBmpRbt_FLAT();
TkxTaggedBmp* GetBmpRbt_XP();
TkxTaggedBmp* GetBmpRbt_Vista();
// Six 11 x 11 cells in the same state order (checked is expanded).
TkxTaggedBmp* GetBmpExpbtn();
TkxTaggedBmp* GetBmpExpbtn_XP();
TkxTaggedBmp* GetBmpExpbtn_VISTA();
// Six 15 x 15 cells in the same state order.
TkxTaggedBmp* GetBmpDlgExpbtn();

// The bitmap the check box and the hot box paint into before they copy it to the screen.
TkxTaggedBmp* GetWorkBmp();
// "KXTRUEFONT" and "KXDEVICEFONT", 13 x 13, masked by their transparent colour.
vcl::TCustomImageList* GetFontTypeImages();

// Unit start: the class library's bitmap and icon loaders find the package's pictures
// (CMDBTM, the MBICO_ icons and the strips) by their resource names.
void kxResInitialization();

// Unit end: frees every bitmap and the image list (a later request makes them again) and
// takes the pictures back from the loaders.
void FinalizeKxRes();
