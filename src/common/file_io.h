#pragma once
// Whole-file reads and writes with the program's locking and replacement rules.
// A file is locked (flock, exclusive, non-blocking) while it is open; a file another process
// holds locked cannot be opened (error 70). Writes replace the file atomically.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_fingerprint.h"

namespace tw {

struct ReadResult {
    std::string bytes;
    int error = 0;        // 0, or the error number of the failing step
    bool existed = true;  // false when the file was missing and has been created empty
    // What the file held as read (valid when `error` is 0).
    FileFingerprint fingerprint;
};

// Opens for reading and writing, falling back to read-only; creates a missing file empty;
// reads all bytes. On failure `bytes` is empty and `error` names the fault. A file created here
// gets `newFileMode` less the umask (-1: 0666 less the umask).
ReadResult readWholeFile(const std::filesystem::path& file, int newFileMode = -1);

// Replaces the file's content with exactly `bytes`: a temporary file in the same folder is
// written, flushed (when `sync`), and renamed over the target, then the folder is flushed.
// Returns 0 or an error number; a failed write leaves the old file whole and no temporary file
// behind. An existing file keeps its mode. A folder that refuses the temporary file for lack of
// permission while the file itself may be written gets the file rewritten in place. Symbolic
// links are followed only when they belong to this user or to root (otherwise error 70).
int writeWholeFile(const std::filesystem::path& file, std::string_view bytes, bool sync = true);

// Reads like readWholeFile but hands the bytes to `consume` in order, a buffer's worth at a
// time, so a large file is never held twice. `bytes` of the result stays empty; on failure
// `consume` may already have seen the bytes read before it.
ReadResult readWholeFileInChunks(const std::filesystem::path& file,
                                 const std::function<void(std::string_view)>& consume);

// finish()'s result when a ReplaceCheck's decision kept the file as it is (not an error).
inline constexpr int kWriteDeclined = -1;

// A check a replacement makes while it holds the existing file's lock, before it writes:
// when the file no longer holds what `expected` says (or is gone), `decide` is called with its
// present bytes (nullopt when it is gone) and says whether to go on replacing it.
struct ReplaceCheck {
    FileFingerprint expected;
    std::function<bool(const std::optional<std::string>& present)> decide;
};

// How a writer may treat what stands under the file's name.
struct WriteRules {
    // Never replace: a file of that name makes the write fail with 58 (File already exists),
    // also when one appears while the new content is written.
    bool keepExisting = false;
    // Checked under the lock before writing (nullptr: none).
    const ReplaceCheck* check = nullptr;
    // The permission bits a new file gets (-1: 0666 less the umask); an existing file keeps
    // its own.
    int newFileMode = -1;
    // The permission bits the file may keep at most, new or existing (-1: no limit): a file
    // holding the user's words is left no more open than crm.txt.
    int modeLimit = -1;
};

// Builds a file's replacement from pieces, with the rules of writeWholeFile: the existing file
// stays locked and whole until finish() renames the finished temporary file over it. A writer
// dropped without finish() removes its temporary file and changes nothing.
class WholeFileWriter {
public:
    explicit WholeFileWriter(const std::filesystem::path& file, bool sync = true);
    WholeFileWriter(const std::filesystem::path& file, bool sync, WriteRules rules);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Says how many bytes the new content will have at most: the disk's room for them is
    // claimed at once (writing into claimed room is faster), and what is not used is given back
    // at finish(). A hint only.
    void expectBytes(std::uint64_t bytes);
    // Adds bytes to the new content (buffered; nothing happens after an error).
    void append(std::string_view bytes);
    // Writes out, flushes and replaces the file. Returns 0, kWriteDeclined or the first error
    // number.
    int finish();
    // What the file holds after a finish() that returned 0 (hashed only for a checked write).
    const FileFingerprint& written() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The permission bits of a file (links followed), or -1 when it cannot be examined.
int fileModeOf(const std::filesystem::path& file);

// Removes the temporary files that writes killed part-way left in `folder`: those of this
// program's naming that belong to this user and that no running writer holds locked.
void removeStaleTemporaryFiles(const std::filesystem::path& folder);

// Maps an errno value to the program's error numbers (53, 57, 61, 67, 70, 75, 76).
int errorNumberFromErrno(int errnoValue);

}  // namespace tw
