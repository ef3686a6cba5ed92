#pragma once
// The names the desktop knows Tarnwick by.

namespace tw::ui {

// The reverse-DNS id: the desktop entry's, the icon's and the metainfo's file name, and the
// folder name of the user's data and configuration folders.
inline constexpr char kDesktopId[] = "org.tarnwick.Tarnwick";
inline constexpr char kDisplayName[] = "Tarnwick";
inline constexpr char kProgramVersion[] = TARNWICK_VERSION;

// Sets the application's name, version and desktop file name before anything asks for them
// (QStandardPaths builds the user's folders from the name). Needs no application object.
void setProgramIdentity();

}  // namespace tw::ui
