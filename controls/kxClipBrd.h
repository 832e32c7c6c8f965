// The package's clipboard unit: a picture from the clipboard, and the clipboard formats
// of HTML, rich text and vCalendar data, registered at unit start.
#pragma once

#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Graphics.h"

#include <cstdint>

// The registered numbers of "HTML Format", "Rich Text Format" and
// "+//ISBN 1-887687-00-9::versit::PDI//vCalendar" (0 before the unit start).
extern uint16_t CF_HTML;
extern uint16_t CF_RTF;
extern uint16_t CF_VCALENDAR;

// Loads the clipboard's picture into Picture when it is a TPicture (anything else is left
// alone): the bitmap when the clipboard has one, else the first format in the clipboard's
// order that the picture framework knows. Raises EInvalidGraphic "Ungültiges
// Zwischenablagenformat" when none fits; the clipboard is closed again in every case.
void LoadPictureFromClipboard(vcl::TClipboard* Clipboard, vcl::TPersistent* Picture);

// Unit start: registers the three formats (ERangeError for a number beyond 16 bits).
void kxClipBrdInitialization();
