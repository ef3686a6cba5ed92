#include "settings/settings.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "common/file_io.h"
#include "common/private_files.h"
#include "common/runtime_error.h"
#include "common/text_encoding.h"

// SimpleIni keeps values as the bytes given (no code-page conversion) and is header-only:
// its implementation is compiled here, in this one file.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace tw {

namespace {

constexpr const char* kSection = "All";
// A profile read takes at most 259 characters of a value.
constexpr size_t kValueLimit = 259;
// The find term holds at most 99 UTF-16 characters (a surrogate pair is never split).
constexpr size_t kFindTermCharacters = 99;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when a regular file exists at `file`.
bool settingsFileExists(const std::filesystem::path& file) {
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

// A settings file is a few hundred bytes; only this much of a larger one is read, so a huge
// file cannot exhaust memory at start-up.
constexpr std::streamsize kSettingsReadLimit = std::streamsize{16} << 20;

// The settings file's text (its first 16 MiB), or "" when it is missing or unreadable; never
// creates it.
std::string readSettingsText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!in || ec) {
        return {};
    }
    std::string text(static_cast<size_t>(std::min<std::uintmax_t>(size, kSettingsReadLimit)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// The value of `key` in [All] (trimmed by the reader), or `fallback` when the key is missing.
std::string readValue(const CSimpleIniA& ini, const char* key, const char* fallback) {
    std::string value = ini.GetValue(kSection, key, fallback);
    value.resize(utf8PrefixForUtf16Units(value, kValueLimit));
    return value;
}

std::int32_t readNumber(const CSimpleIniA& ini, const char* key, const char* fallback) {
    return settingsTextToNumber(readValue(ini, key, fallback));
}

std::int32_t clampToInt32(std::int64_t n) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void writeNumber(CSimpleIniA& ini, const char* key, std::int32_t n) {
    ini.SetValue(kSection, key, settingsNumberToText(n).c_str());
}

// Reads the file and applies every value to the window and the program state.
void getSettings(ProgramState& state, CoreContext& ctx, SettingsWindowPort& window) {
    const std::filesystem::path file = settingsLocation(ctx.executablePath, ctx.userConfigDir).read;
    const bool exists = settingsFileExists(file);
    CSimpleIniA ini;
    ini.SetSpaces(false);
    state.settingsFileEncoding = TextEncoding::Utf8;
    if (exists) {
        const DecodedText decoded = decodeFileText(readSettingsText(file));
        state.settingsFileEncoding = decoded.encoding;
        ini.LoadData(decoded.text);
    }

    window.setOuterSize(readNumber(ini, "Width", "800"), readNumber(ini, "Height", "800"));
    const std::int32_t left = readNumber(ini, "Left", "0");
    const std::int32_t top = readNumber(ini, "Top", "0");
    if (exists) {
        window.moveTo(left, top);
    }

    std::u16string findTerm = utf8ToUtf16(readValue(ini, "RESearchTerm", "TWC"));
    findTerm.resize(utf16CutPoint(findTerm, kFindTermCharacters));
    state.findTerm = std::move(findTerm);

    state.minimized = readNumber(ini, "Minimized", "0");
    state.maximized = readNumber(ini, "Maximized", "0");
    state.cfn = readNumber(ini, "CFN", "1");
    state.mute = readNumber(ini, "Mute", "0");
    state.backupNumber = readNumber(ini, "BackupNumber", "0");
}

// Writes the file anew from the window's restored placement, its state and the program state.
void saveSettings(ProgramState& state, CoreContext& ctx, SettingsWindowPort& window) {
    const std::filesystem::path file =
        settingsLocation(ctx.executablePath, ctx.userConfigDir).write;
    if (file != settingsFilePath(ctx.executablePath)) {
        // The user's configuration folder may not exist yet; a failure shows in the write.
        std::error_code ec;
        std::filesystem::create_directories(ctx.userConfigDir, ec);
    }
    // The file is written from scratch (keys added by hand go) and replaces the old one in one
    // step: a kill or a full disk part-way leaves the old settings, never none. The old file's
    // mode stays, less what crm.txt's lacks: the find term is the user's words.

    const WindowRect rect = window.restoredRect();
    CSimpleIniA ini;
    ini.SetSpaces(false);
    writeNumber(ini, "Left", rect.left);
    writeNumber(ini, "Top", rect.top);
    writeNumber(ini, "Width", clampToInt32(std::int64_t{rect.right} - rect.left));
    writeNumber(ini, "Height", clampToInt32(std::int64_t{rect.bottom} - rect.top));
    // A line break would end the value early and turn the rest into lines of their own.
    std::string findTerm = utf16ToUtf8(state.findTerm);
    findTerm.resize(std::min(findTerm.size(), findTerm.find_first_of("\r\n")));
    ini.SetValue(kSection, "RESearchTerm", findTerm.c_str());

    state.minimized = window.isMinimized() ? 1 : 0;
    state.maximized = window.isMaximized() ? 1 : 0;
    writeNumber(ini, "Minimized", state.minimized);
    writeNumber(ini, "Maximized", state.maximized);
    writeNumber(ini, "CFN", state.cfn);
    writeNumber(ini, "Mute", state.mute);
    writeNumber(ini, "BackupNumber", state.backupNumber);

    std::string text;
    if (ini.Save(text) < 0) {
        return;
    }
    // Written in the encoding the file was read in; a Windows-1252 file that cannot hold the
    // find term becomes UTF-8 (the settings are the program's own).
    std::optional<std::string> bytes = encodeFileText(text, state.settingsFileEncoding);
    if (!bytes) {
        bytes = encodeFileText(text, TextEncoding::Utf8);
    }
    // The settings are saved silently: a file that cannot be written stays unsaved.
    WholeFileWriter writer(file, ctx.syncWrites, privateRules(ctx));
    writer.append(*bytes);
    (void)writer.finish();
}

}  // namespace

std::filesystem::path settingsFilePath(const std::filesystem::path& executable) {
    std::string name = executable.filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    return executable.parent_path() / (name + ".ini");
}

bool isWritable(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

SettingsLocation settingsLocation(const std::filesystem::path& executable,
                                  const std::filesystem::path& userConfigDir,
                                  WritableTest writable) {
    const std::filesystem::path beside = settingsFilePath(executable);
    if (userConfigDir.empty()) {
        return {beside, beside};
    }
    const bool besideExists = settingsFileExists(beside);
    // A program installed under /usr (by the package manager or by hand) never writes beside
    // itself, even run as root: the file would outlive the package and seed every user.
    const std::string folder = beside.parent_path().lexically_normal().string();
    const bool installed = folder == "/usr" || folder.starts_with("/usr/");
    if (!installed && (besideExists ? writable(beside) : writable(beside.parent_path()))) {
        return {beside, beside};
    }
    const std::filesystem::path own = userConfigDir / beside.filename();
    // A read-only file beside the executable seeds the first run; after that the user's
    // own copy holds the changes.
    return {settingsFileExists(own) || !besideExists ? own : beside, own};
}

std::int32_t settingsTextToNumber(std::string_view text) {
    size_t p = 0;
    while (p < text.size() && isBlank(text[p])) {
        ++p;
    }
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    // Anything beyond 2^32 lies outside the range on either side, so the digits saturate there.
    constexpr std::int64_t kCap = std::int64_t{1} << 32;
    std::int64_t whole = 0;
    while (p < text.size() && isDigit(text[p])) {
        whole = std::min(kCap, whole * 10 + (text[p] - '0'));
        ++p;
    }
    // The fraction decides only the rounding: above, below or exactly at one half.
    if (p < text.size() && text[p] == '.') {
        ++p;
        if (p < text.size() && isDigit(text[p])) {
            const int first = text[p] - '0';
            ++p;
            bool restNonZero = false;
            while (p < text.size() && isDigit(text[p])) {
                restNonZero = restNonZero || text[p] != '0';
                ++p;
            }
            const bool half = first == 5 && !restNonZero;
            if (first > 5 || (first == 5 && restNonZero) || (half && whole % 2 != 0)) {
                ++whole;
            }
        }
    }
    return clampToInt32(negative ? -whole : whole);
}

std::string settingsNumberToText(std::int32_t n) {
    std::string text = n < 0 ? "" : " ";
    text += std::to_string(n);
    return text;
}

// Reads ("get") or writes ("save") the settings file; any other action does nothing.
void SETTINGS(std::string_view action, ProgramState& state, CoreContext& ctx,
              SettingsWindowPort& window) {
    if (action == "get") {
        getSettings(state, ctx, window);
    } else if (action == "save") {
        saveSettings(state, ctx, window);
    }
}

}  // namespace tw
