// The pictures of the package's resources, drawn in code: the check box, radio button and
// expand button strips in their looks, the dialog expand button, the two font-type glyphs,
// the stock pictures of the push button's kinds, the command link's arrow (CMDBTM), the
// message box's 32 x 32 icons (MBICO_*, on a transparent background) and its Christmas
// banner (MBJPG_CHRISTMAS). Every bitmap cell leaves its background in
// kxResTransparentColor, which is also the strip's bottom-left pixel, so that the class
// library's automatic transparency finds it.
#pragma once

#include <QByteArray>
#include <QImage>

#include <string>

// $00BBGGRR of the background the pictures leave transparent.
constexpr unsigned kxResTransparentColor = 0xFF00FF;

// The picture of a resource name of the package, as a 32-bit image; a null image for any
// other name.
QImage PackagePicture(const std::string& ResName);
// The picture as a JPEG file's bytes; empty for a name the package does not draw.
QByteArray PackagePictureAsJPEG(const std::string& ResName);
