#include "common/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "common/runtime_error.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it leaves scope (which also drops its flock).
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes now and reports close's own failure (a delayed write error on some filesystems).
    int closeChecked() {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int fd_;
};

int openRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder a file lies in ("." for a bare name).
fs::path folderOf(const fs::path& file) {
    fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The error number for a failed create: ENOENT there means the folder is missing, which is
// "Path not found" rather than "File not found".
int createErrorNumber(int errnoValue, const fs::path& file) {
    if (errnoValue == ENOENT) {
        struct stat st {};
        if (::stat(folderOf(file).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return err::kPathNotFound;
        }
    }
    return errorNumberFromErrno(errnoValue);
}

int lockExclusive(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Follows a chain of symbolic links to the file it finally names (which may not exist yet),
// so that a replacement lands on the real file and leaves the link in place.
int resolveLinks(fs::path& file) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return 0;
        }
        std::error_code ec;
        fs::path target = fs::read_symlink(file, ec);
        if (ec) {
            return errorNumberFromErrno(ec.value());
        }
        file = target.is_absolute() ? target : folderOf(file) / target;
    }
    return errorNumberFromErrno(ELOOP);
}

// The permission bits a newly created file gets: 0666 less the process's umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes all of `bytes` in as few calls as the kernel allows.
int writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const size_t chunk = left < (size_t{1} << 30) ? left : (size_t{1} << 30);
        const ssize_t n = ::write(fd, p, chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errorNumberFromErrno(errno);
        }
        if (n == 0) {
            return errorNumberFromErrno(EIO);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Flushes the folder's entry list so the rename itself survives a crash; best effort.
void syncFolder(const fs::path& folder) {
    Fd dir(openRetry(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

}  // namespace

int errorNumberFromErrno(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return err::kFileNotFound;
        case EACCES:
        case EPERM:
        case EWOULDBLOCK:
        case EROFS:
            return err::kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return err::kDiskFull;
        case EIO:
            return err::kDeviceIoError;
        case ENOTDIR:
            return err::kPathNotFound;
        case EISDIR:
            return err::kPathFileAccessError;
        case EMFILE:
        case ENFILE:
            return err::kTooManyFiles;
        default:
            return err::kDeviceIoError;
    }
}

ReadResult readWholeFile(const fs::path& file) {
    ReadResult result;
    // O_NONBLOCK keeps a FIFO or device in the file's place from hanging the open; it has no
    // effect on a regular file.
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    Fd fd(openRetry(file.c_str(), O_RDWR | common));
    if (!fd.valid() && errno == ENOENT) {
        fd.reset(openRetry(file.c_str(), O_RDWR | O_CREAT | O_EXCL | common, 0666));
        if (fd.valid()) {
            result.existed = false;
        } else if (errno == EEXIST) {
            // Created by someone else in between: open what is there now.
            fd.reset(openRetry(file.c_str(), O_RDWR | common));
        } else {
            result.existed = false;
            result.error = createErrorNumber(errno, file);
            return result;
        }
    }
    if (!fd.valid() && errno != ENOENT) {
        fd.reset(openRetry(file.c_str(), O_RDONLY | common));
    }
    if (!fd.valid()) {
        // ENOENT or ENOTDIR here: there is no file (a folder on the way is missing or a file).
        result.existed = errno != ENOENT && errno != ENOTDIR;
        result.error =
            errno == ENOENT ? createErrorNumber(errno, file) : errorNumberFromErrno(errno);
        return result;
    }
    if (lockExclusive(fd.get()) != 0) {
        result.error = errorNumberFromErrno(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        result.error = errorNumberFromErrno(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = err::kPathFileAccessError;
        return result;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    std::string bytes;
    try {
        bytes.resize(size);
    } catch (const std::exception&) {  // too big to hold: bad_alloc or length_error
        result.error = err::kOutOfMemory;
        return result;
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, size - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errorNumberFromErrno(errno);
            return result;
        }
        if (n == 0) {
            break;  // the file is shorter than it was a moment ago
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    result.bytes = std::move(bytes);
    return result;
}

int writeWholeFile(const fs::path& file, std::string_view bytes, bool sync) {
    fs::path target = file;
    if (const int e = resolveLinks(target)) {
        return e;
    }

    // Hold the existing file locked while its replacement is written, as a plain overwrite
    // would; opening it for writing also fails where the file may not be written.
    Fd lock;
    mode_t mode;
    struct stat st {};
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return err::kPathFileAccessError;
        }
        exists = true;
        lock.reset(openRetry(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!lock.valid()) {
            return errorNumberFromErrno(errno);
        }
        if (lockExclusive(lock.get()) != 0) {
            return errorNumberFromErrno(errno);
        }
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = newFileMode();
    } else {
        return errorNumberFromErrno(errno);
    }

    const fs::path folder = folderOf(target);
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.valid()) {
        return createErrorNumber(errno, target);
    }

    int error = writeAll(out.get(), bytes);
    if (error == 0 && sync && ::fsync(out.get()) != 0) {
        error = errorNumberFromErrno(errno);
    }
    if (error == 0 && ::fchmod(out.get(), mode) != 0) {
        error = errorNumberFromErrno(errno);
    }
    if (error == 0 && exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Keep the owner where we may (as root); an ordinary user keeps their own file anyway.
        [[maybe_unused]] const int ignored = ::fchown(out.get(), st.st_uid, st.st_gid);
    }
    if (out.closeChecked() != 0 && error == 0) {
        error = errorNumberFromErrno(errno);
    }
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = errorNumberFromErrno(errno);
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    if (sync) {
        syncFolder(folder);
    }
    return 0;
}

}  // namespace tw
