/*
 * Hands out the package's strips, work bitmap and glyph list as process-wide objects that are made
 * on first request. The strip accessors go through Strip, which fills its slot by
 * LoadPackageBitmap once and returns the same pointer afterwards. kxResInitialization hooks
 * PackagePicture into the class library's loaders; FinalizeKxRes removes the hook and deletes
 * whatever was made. The pointers are shared without a lock, and callers borrow them.
 */
#include "controls/kxRes.h"

#include "controls/kxResPictures.h"

#include <memory>

namespace {

// The bitmaps of the accessors, in the order of their names below.
enum TStrip {
    // The values index both StripNames and FStrips, so a new one goes before sStripCount, with its
    // name at the same position in StripNames.
    sCbx,
    sCbxFlat,
    sCbxXP,
    sCbxVista,
    sRbt,
    sRbtFlat,
    sRbtXP,
    sRbtVista,
    sExpbtn,
    sExpbtnXP,
    sExpbtnVista,
    sDlgExpbtn,
    sStripCount
};

constexpr const char* StripNames[sStripCount] = {"KXCHECKBOXES",       "KXCHECKBOXES_FLAT",     "KXCHECKBOXES_XP",
                                                 "KXCHECKBOXES_VISTA", "KXRADIOBUTTONS",        "KXRADIOBUTTONS_FLAT",
                                                 "KXRADIOBUTTONS_XP",  "KXRADIOBUTTONS_VISTA",  "KXEXPANDBUTTONS",
                                                 "KXEXPANDBUTTONS_XP", "KXEXPANDBUTTONS_VISTA", "KXDLGEXPANDBTN"};

// Plain pointers: nothing is freed by a static destructor behind the platform's back;
// FinalizeKxRes frees them.
TkxTaggedBmp* FStrips[sStripCount] = {};
TkxTaggedBmp* FWorkBmp = nullptr;
vcl::TCustomImageList* FFontTypeImages = nullptr;

TkxTaggedBmp* Strip(TStrip Which) {
    if (FStrips[Which] == nullptr) {
        // The unique_ptr holds the bitmap while it loads: a load that throws leaves the slot null,
        // and the next request tries again.
        auto bitmap = std::make_unique<TkxTaggedBmp>();
        LoadPackageBitmap(bitmap.get(), StripNames[Which]);
        FStrips[Which] = bitmap.release();
    }
    return FStrips[Which];
}

void AddFontTypeGlyph(vcl::TCustomImageList* List, const char* ResName) {
    vcl::TBitmap glyph;
    LoadPackageBitmap(&glyph, ResName);
    List->AddMasked(&glyph, glyph.TransparentColor());
}

} // namespace

void LoadPackageBitmap(vcl::TBitmap* Bitmap, const std::string& ResName) {
    const QImage picture = PackagePicture(ResName);
    // A null picture means that PackagePicture has no such name. Only then is the program's
    // resource tried, so a package picture wins over a resource of the same name.
    if (picture.isNull()) {
        Bitmap->LoadFromResourceName(0, ResName);
        return;
    }
    Bitmap->SetImage(picture);
    Bitmap->SetPixelFormat(vcl::pf24bit);
}

TkxTaggedBmp* GetBmpCbx() {
    return Strip(sCbx);
}
TkxTaggedBmp* GetBmpCbx_FLAT() {
    return Strip(sCbxFlat);
}
TkxTaggedBmp* GetBmpCbx_XP() {
    return Strip(sCbxXP);
}
TkxTaggedBmp* GetBmpCbx_Vista() {
    return Strip(sCbxVista);
}
TkxTaggedBmp* GetBmpRbt() {
    return Strip(sRbt);
}
TkxTaggedBmp* GetBmpRbt_FLAT() {
    return Strip(sRbtFlat);
}
TkxTaggedBmp* GetBmpRbt_XP() {
    return Strip(sRbtXP);
}
TkxTaggedBmp* GetBmpRbt_Vista() {
    return Strip(sRbtVista);
}
TkxTaggedBmp* GetBmpExpbtn() {
    return Strip(sExpbtn);
}
TkxTaggedBmp* GetBmpExpbtn_XP() {
    return Strip(sExpbtnXP);
}
TkxTaggedBmp* GetBmpExpbtn_VISTA() {
    return Strip(sExpbtnVista);
}
TkxTaggedBmp* GetBmpDlgExpbtn() {
    return Strip(sDlgExpbtn);
}

TkxTaggedBmp* GetWorkBmp() {
    if (FWorkBmp == nullptr)
        FWorkBmp = new TkxTaggedBmp();
    return FWorkBmp;
}

vcl::TCustomImageList* GetFontTypeImages() {
    if (FFontTypeImages == nullptr) {
        auto list = std::make_unique<vcl::TCustomImageList>(nullptr, 13, 13);
        // The order fixes the indexes: KXTRUEFONT is image 0 and KXDEVICEFONT image 1.
        AddFontTypeGlyph(list.get(), "KXTRUEFONT");
        AddFontTypeGlyph(list.get(), "KXDEVICEFONT");
        FFontTypeImages = list.release();
    }
    return FFontTypeImages;
}

void kxResInitialization() {
    vcl::SetResourcePictureHook([](const std::string&, const std::string& Name) { return PackagePicture(Name); });
}

void FinalizeKxRes() {
    vcl::SetResourcePictureHook(nullptr);
    for (TkxTaggedBmp*& strip : FStrips) {
        delete strip;
        // The null is what lets Strip load again; pointers handed out earlier dangle from here on.
        strip = nullptr;
    }
    delete FWorkBmp;
    FWorkBmp = nullptr;
    delete FFontTypeImages;
    FFontTypeImages = nullptr;
}
