/*
 * Loads a picture from the clipboard and holds the numbers of three registered clipboard formats.
 * A load picks one format, fetches its handle and, where the clipboard has one, the palette, and
 * passes both to the picture. The registration has to run before the format numbers are used.
 */
#include "controls/kxClipBrd.h"

#include "platform/vcl/SysConst.h"

namespace {

const vcl::TResStringRec SInvalidClipboardFormat("Ungültiges Zwischenablagenformat");

uint16_t Register(const char* Name) {
    // Windows gives the same number for the same name throughout the session, which lets programs
    // exchange data under it.
    const win::UINT format = win::RegisterClipboardFormatA(Name);
    if (format > 0xFFFF)
        throw vcl::ERangeError(vcl::SRangeError);
    return uint16_t(format);
}

win::HPALETTE ClipboardPalette(vcl::TClipboard* Clipboard) {
    if (!Clipboard->HasFormat(vcl::CF_PALETTE))
        return nullptr;
    return static_cast<win::HPALETTE>(Clipboard->GetAsHandle(vcl::CF_PALETTE));
}

// The format to load: the bitmap first, else the first one the picture framework knows.
uint16_t PictureFormat(vcl::TClipboard* Clipboard) {
    if (vcl::TPicture::SupportsClipboardFormat(vcl::CF_BITMAP) && Clipboard->HasFormat(vcl::CF_BITMAP))
        return vcl::CF_BITMAP;
    for (int32_t i = 0; i < Clipboard->FormatCount(); ++i)
        if (vcl::TPicture::SupportsClipboardFormat(Clipboard->Formats(i)))
            return Clipboard->Formats(i);
    throw vcl::EInvalidGraphic(SInvalidClipboardFormat);
}

} // namespace

uint16_t CF_HTML = 0;
uint16_t CF_RTF = 0;
uint16_t CF_VCALENDAR = 0;

void LoadPictureFromClipboard(vcl::TClipboard* Clipboard, vcl::TPersistent* Picture) {
    auto* picture = dynamic_cast<vcl::TPicture*>(Picture);
    if (!picture)
        return;
    // The clipboard stays open from the choice of the format to the load, so its content cannot
    // change in between.
    Clipboard->Open();
    try {
        const uint16_t format = PictureFormat(Clipboard);
        picture->LoadFromClipboardFormat(format, Clipboard->GetAsHandle(format), ClipboardPalette(Clipboard));
    } catch (...) {
        // The rethrow skips the Close below.
        Clipboard->Close();
        throw;
    }
    Clipboard->Close();
}

void kxClipBrdInitialization() {
    CF_HTML = Register("HTML Format");
    CF_RTF = Register("Rich Text Format");
    CF_VCALENDAR = Register("+//ISBN 1-887687-00-9::versit::PDI//vCalendar");
}
