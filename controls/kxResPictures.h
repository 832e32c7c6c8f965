// The pictures of the package's bitmap resources, drawn in code: the check box, radio
// button and expand button strips in their looks, the dialog expand button, the two
// font-type glyphs and the stock pictures of the push button's kinds. Every cell leaves
// its background in kxResTransparentColor, which is also the strip's bottom-left pixel,
// so that the class library's automatic transparency finds it.
#pragma once

#include <QImage>

#include <string>

// $00BBGGRR of the background the pictures leave transparent.
constexpr unsigned kxResTransparentColor = 0xFF00FF;

// The picture of a resource name of the package, as a 32-bit image; a null image for any
// other name.
QImage PackagePicture(const std::string& ResName);
