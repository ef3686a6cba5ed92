#pragma once
// The settings file (beside the executable, or in the user's configuration folder when an
// installed program cannot write there): window placement, find term, flags, current record
// number, mute flag and backup counter.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/core_context.h"
#include "store/program_state.h"

namespace tw {

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The main window operations the settings need (outer geometry, pixels).
class SettingsWindowPort {
public:
    virtual ~SettingsWindowPort() = default;
    virtual void setOuterSize(int width, int height) = 0;
    virtual void moveTo(int left, int top) = 0;
    virtual WindowRect restoredRect() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isMaximized() const = 0;
};

// <folder of the executable>/<its name up to the last '.'>.ini
std::filesystem::path settingsFilePath(const std::filesystem::path& executable);

// Where "get" reads the settings and where "save" writes them.
struct SettingsLocation {
    std::filesystem::path read;
    std::filesystem::path write;
};

// True when the current user may write to `path` (a file or a folder).
using WritableTest = bool (*)(const std::filesystem::path& path);
bool isWritable(const std::filesystem::path& path);

// The file beside the executable when it exists and can be written, or when it is missing and
// its folder can be written (a portable copy), unless the program is installed under /usr;
// otherwise `userConfigDir`/<same name>, which is
// written, and read when it exists (else the file beside the executable is read, if any). An
// empty `userConfigDir` always gives the file beside the executable.
SettingsLocation settingsLocation(const std::filesystem::path& executable,
                                  const std::filesystem::path& userConfigDir,
                                  WritableTest writable = isWritable);

// Text to number: leading blanks skipped, a decimal number read as far as it goes (0 when
// none), rounded half to even, clamped to the signed 32-bit range.
std::int32_t settingsTextToNumber(std::string_view text);

// Number to text: " 800", " 0", "-8".
std::string settingsNumberToText(std::int32_t n);

// "get" reads the file and applies it; "save" writes it anew; any other action does nothing.
void SETTINGS(std::string_view action, ProgramState& state, CoreContext& ctx,
              SettingsWindowPort& window);

}  // namespace tw
