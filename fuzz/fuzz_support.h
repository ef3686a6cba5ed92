#pragma once
// What the fuzz targets share: a stop that a sanitizer report and libFuzzer both see, and a
// private folder for the targets that go through the real file reads and writes.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tw::fuzz {

// Ends the run as a crash (libFuzzer saves the input) when a property does not hold.
#define TW_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// A folder of this process's own, in memory where the system offers it (/dev/shm).
inline const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tarnwick-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        const std::filesystem::path made = pattern;
        static const struct Remove {
            std::filesystem::path path;
            ~Remove() {
                std::error_code e;
                std::filesystem::remove_all(path, e);
            }
        } remove{made};
        return made;
    }();
    return folder;
}

// Replaces a file's content with exactly `bytes` (the fuzz input), outside the code under test.
inline void putFile(const std::filesystem::path& file, const unsigned char* data, size_t size) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
}

}  // namespace tw::fuzz
