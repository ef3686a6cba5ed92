#pragma once
// Reads a file the user asked to import: read-only, never created, only a regular file, and
// not larger than an address book can be.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tw::vcard {

// Files above this size are refused before they are read.
inline constexpr std::uintmax_t kLargestImportFile = std::uintmax_t{1} << 30;

struct ImportFileBytes {
    std::string bytes;
    // Empty, or why the file could not be read ("No such file or directory", "it is a folder").
    std::string problem;
};

// The whole content of `file`.
ImportFileBytes readImportFile(const std::filesystem::path& file);

}  // namespace tw::vcard
