#pragma once
// The fault seam of the file layer: every system call of a whole-file write that touches the
// disk is made here, behind one hook. Tests install a hook to fail a step with an errno value of
// their choice or to see the steps in order (data flushed, renamed, folder flushed); the
// program installs none, and then each step costs one pointer test.

#include <filesystem>
#include <functional>

namespace tw {

// The steps of a whole-file write, in the order a replacement takes them.
enum class FileStep {
    Lock,             // locking the existing file that the write replaces
    CreateTemporary,  // creating the temporary file beside the target
    Write,            // one write of bytes (to the temporary file, or in place)
    FlushData,        // fsync of the written file
    Close,            // closing the written file
    Rename,           // renaming the temporary file over the target
    FlushFolder,      // fsync of the folder, so the rename itself is on disk
    Truncate,         // cutting the target to its new length (a write in place)
};

// Sees a step before it runs; returns 0 to let it run, or an errno value that the step then
// fails with, as if the system call had returned it.
using FileStepHook = std::function<int(FileStep step, const std::filesystem::path& file)>;

// Installs the hook for the scope of the object (one at a time, not thread-safe: for tests).
class ScopedFileStepHook {
public:
    explicit ScopedFileStepHook(FileStepHook hook);
    ~ScopedFileStepHook();
    ScopedFileStepHook(const ScopedFileStepHook&) = delete;
    ScopedFileStepHook& operator=(const ScopedFileStepHook&) = delete;

private:
    FileStepHook previous_;
};

namespace detail {
// The system calls of a whole-file write, each behind the hook: the hook sees the step, and
// unless it names a fault the real call runs. Each returns what the call returns, with errno
// set on failure.
int seamCreateTemporary(char* pattern, int flags, const std::filesystem::path& target);
long seamWrite(int fd, const void* bytes, unsigned long size, const std::filesystem::path& file);
int seamFsync(FileStep step, int fd, const std::filesystem::path& file);
int seamClose(int fd, const std::filesystem::path& file);
int seamRename(const std::filesystem::path& from, const std::filesystem::path& to);
// renameat2 with RENAME_NOREPLACE (a step of kind Rename).
int seamRenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
int seamTruncate(int fd, long size, const std::filesystem::path& file);
// Takes the lock of the existing file `fd` that a replacement replaces, with `lock` (which
// waits as the caller wants); a step of kind Lock.
int seamLockTarget(int fd, const std::filesystem::path& file, int (*lock)(int fd));
}  // namespace detail

}  // namespace tw
