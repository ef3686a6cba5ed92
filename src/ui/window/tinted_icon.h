#pragma once
// Toolbar icons drawn in a colour of the palette: the icon SVGs paint in `currentColor`,
// which is set here, so they show on light and dark desktops alike. Each size is rendered
// from the SVG at the device's pixel size, so the icons stay crisp at any display scale.

#include <QColor>
#include <QIcon>

namespace tw::ui {

// The icon of a resource name ("xsave" -> ":/icons/xsave.svg") in `color`, and in
// `disabledColor` when it is drawn disabled.
QIcon tintedIcon(const char* name, const QColor& color, const QColor& disabledColor);

}  // namespace tw::ui
