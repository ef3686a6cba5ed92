#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards, and small
// file helpers for checking what the program wrote.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tw::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole content of a file as bytes ("" when missing).
std::string readFile(const std::filesystem::path& file);
// Replaces a file's content with exactly these bytes.
void writeFile(const std::filesystem::path& file, std::string_view bytes);
// `size` bytes that run through every byte value, over and over, in an order that makes no text,
// lines or records: contents for files whose bytes must come back unchanged.
std::string mixedBytes(size_t size);
// Names of the entries of a folder, sorted.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

}  // namespace tw::test
