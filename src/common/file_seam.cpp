/*
 * Puts the system calls of a whole-file write behind one hook. Each function first asks
 * faultFor(); a nonzero verdict becomes errno with a return of -1, the shape of a real failure, so
 * callers need only one error path. The hook is a single static shared by all threads without a
 * lock, so it may be swapped only while no step is running.
 */
#include "common/file_seam.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tw {

namespace {
FileStepHook& installedHook() {
    static FileStepHook hook;
    return hook;
}
}  // namespace

// Holds the hook it displaces, so scopes nest but must end in reverse order: B opened inside A
// puts A back.
ScopedFileStepHook::ScopedFileStepHook(FileStepHook hook)
    : previous_(std::exchange(installedHook(), std::move(hook))) {}

ScopedFileStepHook::~ScopedFileStepHook() {
    installedHook() = std::move(previous_);
}

namespace {
// The hook's verdict for a step: 0 (run the call) when none is installed.
int faultFor(FileStep step, const std::filesystem::path& file) {
    const FileStepHook& hook = installedHook();
    // Calling an empty std::function would throw, hence the test.
    return hook ? hook(step, file) : 0;
}
}  // namespace

namespace detail {

// The hook gets the target because the temporary name exists only once mkostemp has filled in
// `pattern`, which must be writable.
int seamCreateTemporary(char* pattern, int flags, const std::filesystem::path& target) {
    if (const int fault = faultFor(FileStep::CreateTemporary, target)) {
        errno = fault;
        return -1;
    }
    return ::mkostemp(pattern, flags);
}

// May write fewer than `size` bytes, as write() does; the caller continues from the returned
// count.
long seamWrite(int fd, const void* bytes, unsigned long size, const std::filesystem::path& file) {
    if (const int fault = faultFor(FileStep::Write, file)) {
        errno = fault;
        return -1;
    }
    return ::write(fd, bytes, size);
}

int seamFsync(FileStep step, int fd, const std::filesystem::path& file) {
    if (const int fault = faultFor(step, file)) {
        errno = fault;
        return -1;
    }
    return ::fsync(fd);
}

int seamClose(int fd, const std::filesystem::path& file) {
    const int fault = faultFor(FileStep::Close, file);
    const int rc = ::close(fd);  // closed either way: the descriptor must not leak
    if (fault != 0) {
        // Set after the close, which could overwrite errno.
        errno = fault;
        return -1;
    }
    return rc;
}

int seamRename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const int fault = faultFor(FileStep::Rename, to)) {
        errno = fault;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Fails with EEXIST when `to` exists, checked and renamed in one atomic step.
int seamRenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const int fault = faultFor(FileStep::Rename, to)) {
        errno = fault;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int seamTruncate(int fd, long size, const std::filesystem::path& file) {
    if (const int fault = faultFor(FileStep::Truncate, file)) {
        errno = fault;
        return -1;
    }
    return ::ftruncate(fd, size);
}

// On a fault `lock` is not called, so `fd` gains no lock.
int seamLockTarget(int fd, const std::filesystem::path& file, int (*lock)(int fd)) {
    if (const int fault = faultFor(FileStep::Lock, file)) {
        errno = fault;
        return -1;
    }
    return lock(fd);
}

}  // namespace detail

}  // namespace tw
