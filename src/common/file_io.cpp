#include "common/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/file_seam.h"
#include "common/parallel.h"
#include "common/runtime_error.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it leaves scope (which also drops its flock).
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Hands the descriptor over to be closed elsewhere.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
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

// How long a read or a write waits for another program's lock on the file to go. A second
// Tarnwick holds it for the milliseconds of its own write; a program that keeps the file
// locked holds it for good, and that is reported.
constexpr std::chrono::milliseconds kLockWait(500);

// lockExclusive, trying again for up to kLockWait while another process holds the lock.
int lockExclusiveWaiting(int fd) {
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    while (lockExclusive(fd) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        errno = EWOULDBLOCK;
    }
    return 0;
}

// True when a link may be followed: it belongs to this user or to root. A link that another
// user planted in a folder open to others must not lead a write into that user's target (the
// rule of the kernel's protected_symlinks).
bool trustedLink(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

// Follows a chain of symbolic links to the file it finally names (which may not exist yet),
// so that a replacement lands on the real file and leaves the link in place. A link owned by
// someone else is not followed: error 70.
int resolveLinks(fs::path& file) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return 0;
        }
        if (!trustedLink(st)) {
            return err::kPermissionDenied;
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

// The process's umask, read from /proc/self/status ("Umask:" line). umask() itself can only be
// read by setting it, which would briefly change the mode of files that other threads create;
// where the line is missing the usual 022 is assumed.
mode_t currentUmask() {
    constexpr mode_t kFallback = 022;
    Fd status(openRetry("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (!status.valid()) {
        return kFallback;
    }
    char text[4096];
    size_t size = 0;
    while (size < sizeof text) {
        const ssize_t n = ::read(status.get(), text + size, sizeof text - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        size += static_cast<size_t>(n);
    }
    const std::string_view lines(text, size);
    constexpr std::string_view kKey = "\nUmask:";
    const size_t at = lines.find(kKey);
    if (at == std::string_view::npos) {
        return kFallback;
    }
    size_t p = at + kKey.size();
    while (p < lines.size() && (lines[p] == ' ' || lines[p] == '\t')) {
        ++p;
    }
    mode_t mask = 0;
    size_t digits = 0;
    for (; p < lines.size() && lines[p] >= '0' && lines[p] <= '7'; ++p, ++digits) {
        mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(lines[p] - '0'));
    }
    return digits > 0 ? (mask & 0777) : kFallback;
}

// The permission bits a newly created file gets: 0666 less the process's umask.
mode_t newFileMode() {
    return 0666 & ~currentUmask();
}

// Writes all of `bytes` in as few calls as the kernel allows.
int writeAll(int fd, std::string_view bytes, const fs::path& file) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const size_t chunk = left < (size_t{1} << 30) ? left : (size_t{1} << 30);
        const ssize_t n = detail::seamWrite(fd, p, chunk, file);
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

// fsync through the seam; 0 or the errno value of the failure.
int flushData(int fd, const fs::path& file) {
    return detail::seamFsync(FileStep::FlushData, fd, file) == 0 ? 0 : errno;
}

// Flushes the folder's entry list so the rename itself survives a crash; best effort (the file
// has been replaced by then, and the old content is gone either way).
void syncFolder(const fs::path& folder) {
    Fd dir(openRetry(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        detail::seamFsync(FileStep::FlushFolder, dir.get(), folder);
    }
}

// Temporary files are named ".<target>.tarnwick-XXXXXX" (six letters or digits from
// mkostemp), so that a start-up can tell its own leftovers from the user's files.
constexpr std::string_view kTemporaryMark = ".tarnwick-";
constexpr size_t kTemporaryRandom = 6;

bool isTemporaryName(std::string_view name) {
    if (name.size() < 1 + kTemporaryMark.size() + kTemporaryRandom || name.front() != '.') {
        return false;
    }
    const std::string_view mark =
        name.substr(name.size() - kTemporaryRandom - kTemporaryMark.size(), kTemporaryMark.size());
    if (mark != kTemporaryMark) {
        return false;
    }
    for (const char c : name.substr(name.size() - kTemporaryRandom)) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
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

namespace {

// Bytes a chunked read or a writer moves per system call: large enough that call overhead
// vanishes, small enough to stay in the cache.
constexpr size_t kChunkBytes = size_t{1} << 20;
// Pieces a writer is handed that go straight out rather than through its buffer.
constexpr size_t kDirectBytes = size_t{256} << 10;
// Bytes written after which a flushed or checked write follows them on a thread of its own
// (below, the few disk hints are given by the writer itself).
constexpr size_t kWriteBackThreadBytes = size_t{4} << 20;

// Opens, locks and checks a file for reading (see readWholeFile). On success returns the
// open descriptor and its size; on failure fills `result.error` (and `existed`).
Fd openForReading(const fs::path& file, ReadResult& result, size_t& size,
                  mode_t createMode = 0666) {
    // O_NONBLOCK keeps a FIFO or device in the file's place from hanging the open; it has no
    // effect on a regular file.
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fs::path real = file;
    if (const int e = resolveLinks(real)) {
        result.error = e;  // a link planted by another user is not followed
        return Fd();
    }
    Fd fd(openRetry(file.c_str(), O_RDWR | common));
    if (!fd.valid() && errno == ENOENT) {
        fd.reset(openRetry(file.c_str(), O_RDWR | O_CREAT | O_EXCL | common, createMode));
        if (fd.valid()) {
            result.existed = false;
        } else if (errno == EEXIST) {
            // Created by someone else in between, or a link whose target is missing (O_EXCL
            // does not follow links): open what is there now, creating a link's target.
            fd.reset(openRetry(file.c_str(), O_RDWR | O_CREAT | common, createMode));
        } else {
            result.existed = false;
            result.error = createErrorNumber(errno, file);
            return Fd();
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
        return Fd();
    }
    if (lockExclusiveWaiting(fd.get()) != 0) {
        result.error = errorNumberFromErrno(errno);
        return Fd();
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        result.error = errorNumberFromErrno(errno);
        return Fd();
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = err::kPathFileAccessError;
        return Fd();
    }
    size = static_cast<size_t>(st.st_size);
    result.fingerprint.exists = true;
    result.fingerprint.mtimeSec = st.st_mtim.tv_sec;
    result.fingerprint.mtimeNsec = st.st_mtim.tv_nsec;
    return fd;
}

// Reads up to `size` bytes into `into`; returns the count read (short when the file ended
// early) or -1 with errno set.
ssize_t readFully(int fd, char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;  // the file is shorter than it was a moment ago
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Reads up to `size` bytes at `offset` into `into` (the file position stays); returns the count
// read (short where the file ends) or -1 with errno set.
ssize_t preadFully(int fd, char* into, size_t size, off_t offset) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// One piece of a file as read and hashed.
struct PieceRead {
    std::uint64_t hash = 0;
    size_t length = 0;
    int error = 0;  // an error number when the read failed
};

// Reads piece `index` of the file `fd` into `buffer` (room for kHashPieceBytes) and hashes it.
PieceRead readPiece(int fd, char* buffer, size_t index) {
    PieceRead piece;
    const ssize_t got =
        preadFully(fd, buffer, kHashPieceBytes, static_cast<off_t>(index * kHashPieceBytes));
    if (got < 0) {
        piece.error = errorNumberFromErrno(errno);
        return piece;
    }
    piece.length = static_cast<size_t>(got);
    piece.hash = pieceHash(std::string_view(buffer, piece.length));
    return piece;
}

// Pieces of the file that one thread reads in a row, at least.
constexpr size_t kPiecesPerThread = 4;

// The size and content hash of what the open file `fd` holds from its start to where it ends
// (its status said `expected` bytes), the first pieces' hashes being `known` already. The
// pieces are read with pread and hashed on a few threads at once. The content ends where a read
// first comes up short, so a file that shrinks or grows meanwhile still gets the hash of bytes it
// held. Returns 0 or an error number.
int hashOpenFile(int fd, std::uint64_t expected, std::uint64_t& size, std::uint64_t& hash,
                 const std::vector<std::uint64_t>& known = {}) {
    // One piece more than the size fills: where the file ends is seen, also when it has grown.
    const size_t planned =
        std::max(static_cast<size_t>(expected / kHashPieceBytes), known.size()) + 1;
    std::vector<PieceRead> pieces;
    try {
        pieces.resize(planned);
        for (size_t i = 0; i < known.size(); ++i) {
            pieces[i] = {known[i], kHashPieceBytes, 0};
        }
        const size_t first = known.size();
        const size_t left = planned - first;
        const size_t threads = threadsFor(left, kPiecesPerThread, 8);
        runInParallel(threads, [&](size_t t) {
            const std::unique_ptr<char[]> buffer(new char[kHashPieceBytes]);
            for (size_t i = first + left * t / threads; i < first + left * (t + 1) / threads; ++i) {
                const PieceRead& piece = pieces[i] = readPiece(fd, buffer.get(), i);
                if (piece.error != 0 || piece.length < kHashPieceBytes) {
                    return;  // a failed read, or the file ends here: what follows is not read
                }
            }
        });
        // A file that grew past the pieces planned: the rest read here, a piece at a time.
        std::unique_ptr<char[]> buffer;
        while (pieces.back().error == 0 && pieces.back().length == kHashPieceBytes) {
            if (!buffer) {
                buffer.reset(new char[kHashPieceBytes]);
            }
            const size_t next = pieces.size();
            pieces.push_back(readPiece(fd, buffer.get(), next));
        }
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }
    std::vector<std::uint64_t> hashes;
    hashes.reserve(pieces.size());
    size = 0;
    for (const PieceRead& piece : pieces) {
        if (piece.error != 0) {
            return piece.error;
        }
        if (piece.length > 0) {
            hashes.push_back(piece.hash);
        }
        size += piece.length;
        if (piece.length < kHashPieceBytes) {
            break;
        }
    }
    hash = combinePieceHashes(hashes.data(), hashes.size(), size);
    return 0;
}

// Reads a file from its current position a chunk at a time on a thread of its own, a few
// chunks ahead of the reader, and hashes each chunk as it is read: the reader only consumes,
// and the hash is that of the bytes it was handed. The read ends at `size` bytes, at the file's
// end, or at a failure. Without a thread to be had, each chunk is read and hashed when asked for.
class ReadingThread {
public:
    ReadingThread(int fd, size_t size) : fd_(fd), left_(size) {
        const size_t bytes = std::min(size, kChunkBytes) + 1;
        for (Chunk& chunk : chunks_) {
            chunk.bytes.reset(new char[bytes]);
        }
        if (size > kChunkBytes) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
            }
        }
    }
    ~ReadingThread() {
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
            }
            freed_.notify_one();
            thread_.join();
        }
    }
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;

    // The next chunk read, valid until the next call; empty at the end or after a failure (then
    // error() names it).
    std::string_view next() {
        if (!thread_.joinable()) {
            Chunk& chunk = chunks_[0];
            readChunk(chunk);
            return chunk.view();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (taken_ > 0) {
            ++freedCount_;  // the chunk handed out last is the thread's again
            freed_.notify_one();
        }
        read_.wait(lock, [&] { return readCount_ > taken_; });
        Chunk& chunk = chunks_[taken_ % kAhead];
        ++taken_;
        return chunk.view();
    }
    int error() const { return error_; }
    const ContentHasher& hasher() const { return hasher_; }

private:
    static constexpr size_t kAhead = 4;  // chunks read ahead of the reader at most
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        std::string_view view() const { return {bytes.get(), size}; }
    };

    // Reads and hashes the next chunk into `chunk` (empty at the end or on a failure).
    void readChunk(Chunk& chunk) {
        chunk.size = 0;
        if (left_ == 0 || error_ != 0) {
            return;
        }
        const ssize_t got = readFully(fd_, chunk.bytes.get(), std::min(left_, kChunkBytes));
        if (got < 0) {
            error_ = errorNumberFromErrno(errno);
            return;
        }
        chunk.size = static_cast<size_t>(got);
        left_ = got == 0 ? 0 : left_ - chunk.size;
        hasher_.add(chunk.view());
    }

    void run() {
        for (size_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                freed_.wait(lock, [&] { return stopping_ || k < freedCount_ + kAhead; });
                if (stopping_) {
                    return;
                }
            }
            Chunk& chunk = chunks_[k % kAhead];
            readChunk(chunk);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++readCount_;
            }
            read_.notify_one();
            if (chunk.size == 0) {
                return;  // the end: the reader finds it in this chunk
            }
        }
    }

    const int fd_;
    size_t left_;    // bytes still to read (by the file's size when it was opened)
    int error_ = 0;  // set before the empty chunk that ends the read is handed out
    ContentHasher hasher_;
    Chunk chunks_[kAhead];
    std::mutex mutex_;
    std::condition_variable read_;   // a chunk read
    std::condition_variable freed_;  // a chunk consumed, or the end
    size_t readCount_ = 0;           // chunks read
    size_t taken_ = 0;               // of them, those handed out
    size_t freedCount_ = 0;          // of those, the ones consumed
    bool stopping_ = false;
    std::thread thread_;
};

// Follows a file's bytes as they are written, on a thread of its own, so the writer never
// waits for either task: for a flushed write it has the disk start on them (sync_file_range;
// each round asks for everything written since the last), and for a checked write it hashes
// each whole piece of the content hash as soon as it has been written (read back with pread).
// The disk hint's failures change nothing (the flush at the end reports any); a piece that
// cannot be read back is left, with those after it, to be hashed at the end.
class WrittenBytesThread {
public:
    // For the file `fd`, of which the first `written` bytes have been written and handed to
    // the disk already.
    WrittenBytesThread(int fd, size_t written, bool flush, bool hash)
        : fd_(fd), flush_(flush), hash_(hash), end_(written), asked_(written) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    ~WrittenBytesThread() { stop(); }
    WrittenBytesThread(const WrittenBytesThread&) = delete;
    WrittenBytesThread& operator=(const WrittenBytesThread&) = delete;

    // The file's bytes up to `end` have been written.
    void writtenUpTo(size_t end) {
        if (!thread_.joinable()) {
            if (flush_) {
                startWriteBack(asked_, end);
            }
            asked_ = end;
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            end_ = end;
        }
        wake_.notify_one();
    }
    // Ends the thread once the round it is in has ended.
    void stop() {
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
            }
            wake_.notify_one();
            thread_.join();
        }
    }
    // After stop(): the hashes of the content's first whole pieces, in order.
    std::vector<std::uint64_t> takePieceHashes() { return std::move(pieces_); }

private:
    void startWriteBack(size_t from, size_t to) const {
        ::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                          SYNC_FILE_RANGE_WRITE);
    }

    // True while a whole piece written is not hashed yet (called with the lock held).
    bool pieceReady() const {
        return hash_ && !hashStopped_ && (pieces_.size() + 1) * kHashPieceBytes <= end_;
    }

    // Reads back and hashes the pieces wholly written below `end`; false when one cannot be.
    bool hashPieces(size_t end) {
        try {
            if (!buffer_) {
                buffer_.reset(new char[kHashPieceBytes]);
            }
            for (size_t k = pieces_.size(); (k + 1) * kHashPieceBytes <= end; ++k) {
                const ssize_t got = preadFully(fd_, buffer_.get(), kHashPieceBytes,
                                               static_cast<off_t>(k * kHashPieceBytes));
                if (got != static_cast<ssize_t>(kHashPieceBytes)) {
                    return false;
                }
                const std::uint64_t hash =
                    pieceHash(std::string_view(buffer_.get(), kHashPieceBytes));
                const std::lock_guard<std::mutex> lock(mutex_);
                pieces_.push_back(hash);
                if (stopping_) {
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
            return false;  // what is not hashed here is hashed at the end
        }
        return true;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || end_ > asked_ || pieceReady(); });
            if (stopping_) {
                return;
            }
            const size_t from = asked_;
            const size_t to = end_;
            asked_ = to;
            const bool hashNow = pieceReady();
            lock.unlock();
            if (flush_ && to > from) {
                startWriteBack(from, to);
            }
            const bool hashed = !hashNow || hashPieces(to);
            lock.lock();
            if (!hashed) {
                hashStopped_ = true;
            }
        }
    }

    const int fd_;
    const bool flush_;
    const bool hash_;
    std::mutex mutex_;
    std::condition_variable wake_;
    size_t end_ = 0;                     // bytes written
    size_t asked_ = 0;                   // of them, those the disk was asked to take
    std::vector<std::uint64_t> pieces_;  // hashes of the first whole pieces written
    std::unique_ptr<char[]> buffer_;
    bool hashStopped_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

ReadResult readWholeFile(const fs::path& file, int newFileMode) {
    ReadResult result;
    size_t size = 0;
    Fd fd = openForReading(file, result, size,
                           newFileMode >= 0 ? static_cast<mode_t>(newFileMode) & 0777 : 0666);
    if (!fd.valid()) {
        return result;
    }
    std::string bytes;
    try {
        bytes.resize(size);
    } catch (const std::exception&) {  // too big to hold: bad_alloc or length_error
        result.error = err::kOutOfMemory;
        return result;
    }
    const ssize_t got = readFully(fd.get(), bytes.data(), size);
    if (got < 0) {
        result.error = errorNumberFromErrno(errno);
        return result;
    }
    bytes.resize(static_cast<size_t>(got));
    result.fingerprint.size = bytes.size();
    result.fingerprint.hash = contentHash(bytes);
    result.bytes = std::move(bytes);
    return result;
}

ReadResult readWholeFileInChunks(const fs::path& file,
                                 const std::function<void(std::string_view)>& consume) {
    ReadResult result;
    size_t size = 0;
    Fd fd = openForReading(file, result, size);
    if (!fd.valid()) {
        return result;
    }
    ReadingThread reading(fd.get(), size);
    for (std::string_view chunk = reading.next(); !chunk.empty(); chunk = reading.next()) {
        consume(chunk);
    }
    if (reading.error() != 0) {
        result.error = reading.error();
        return result;
    }
    result.fingerprint.size = reading.hasher().size();
    result.fingerprint.hash = reading.hasher().value();
    return result;
}

namespace {

// Files from this size on are closed on a thread of their own when they have been replaced.
constexpr off_t kLargeFileBytes = off_t{8} << 20;

// Closes `fd` on a thread of its own, left to run (here when no thread can be had).
void closeOnItsOwnThread(Fd fd) {
    try {
        std::thread([closing = std::move(fd)] {}).detach();
    } catch (const std::system_error&) {
    }
}

}  // namespace

struct WholeFileWriter::Impl {
    WriteRules rules;
    FileFingerprint written;  // filled only for a checked write
    fs::path target;
    std::string temp;  // temporary file's path; empty once renamed or removed
    Fd lock;           // the existing file, locked for the duration
    Fd out;            // the temporary file, locked while it is written
    struct stat old {};
    bool exists = false;
    bool inPlace = false;  // the folder refused the temporary file: the target is rewritten
    mode_t mode = 0;
    bool sync = true;
    int error = 0;
    bool finished = false;
    std::string buffer;  // pending bytes; in place, the whole new content
    size_t queued = 0;   // bytes written to the temporary file so far
    size_t claimed = 0;  // bytes of disk claimed ahead for the temporary file
    // For a flushed or checked write of several megabytes.
    std::unique_ptr<WrittenBytesThread> following;

    void fail(int number) {
        if (error == 0) {
            error = number;
        }
    }

    void open(const fs::path& file) {
        target = file;
        if (const int e = resolveLinks(target)) {
            fail(e);
            return;
        }
        // Hold the existing file locked while its replacement is written, as a plain
        // overwrite would; opening it for writing also fails where it may not be written.
        if (::stat(target.c_str(), &old) == 0) {
            if (rules.keepExisting) {
                fail(err::kFileAlreadyExists);
                return;
            }
            if (!S_ISREG(old.st_mode)) {
                fail(err::kPathFileAccessError);
                return;
            }
            exists = true;
            lock.reset(openRetry(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
            if (!lock.valid() ||
                detail::seamLockTarget(lock.get(), target, lockExclusiveWaiting) != 0) {
                fail(errorNumberFromErrno(errno));
                return;
            }
            mode = old.st_mode & 07777;
        } else if (errno == ENOENT) {
            mode = modeForNewFile();
        } else {
            fail(errorNumberFromErrno(errno));
            return;
        }
        if (rules.check != nullptr && !passCheck()) {
            return;
        }
        createTemporary();
    }

    // The mode the written file gets: its own, or a new file's, less what the rules forbid.
    mode_t finalMode() const {
        return rules.modeLimit >= 0 ? mode & static_cast<mode_t>(rules.modeLimit) & 07777 : mode;
    }

    mode_t modeForNewFile() const {
        return rules.newFileMode >= 0 ? static_cast<mode_t>(rules.newFileMode) & 07777
                                      : newFileMode();
    }

    // Creates and locks the temporary file. The lock tells a start-up that the file is being
    // written; one that a start-up removed before the lock was taken is left for a fresh one.
    void createTemporary() {
        std::string name = ".";
        name += target.filename().string();
        name += kTemporaryMark;
        name.append(kTemporaryRandom, 'X');
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::string path = (folderOf(target) / name).string();
            const int fd = detail::seamCreateTemporary(path.data(), O_CLOEXEC, target);
            if (fd < 0) {
                if ((errno == EACCES || errno == EPERM) && exists) {
                    // A folder the user may not write, holding a file the user may: the file
                    // is rewritten in place, as a plain overwrite would.
                    inPlace = true;
                    return;
                }
                fail(createErrorNumber(errno, target));
                return;
            }
            Fd candidate(fd);
            struct stat st {};
            if (lockExclusive(candidate.get()) == 0 && ::fstat(candidate.get(), &st) == 0 &&
                st.st_nlink > 0) {
                out = std::move(candidate);
                temp = std::move(path);
                return;
            }
        }
        fail(err::kDeviceIoError);
    }

    // WriteRules::check, made while the lock is held: false (the error or the decline
    // recorded) when the write must not go on.
    bool passCheck() {
        std::optional<std::string> present;
        FileFingerprint now;
        if (const int e = readPresent(present, now)) {
            fail(e);
            return false;
        }
        if (sameContent(now, rules.check->expected) ||
            (rules.check->decide && rules.check->decide(present))) {
            return true;
        }
        fail(kWriteDeclined);
        return false;
    }

    // The fingerprint of the open file `fd` (whose status is `st`), read from its start.
    static int hashPresent(int fd, const struct stat& st, FileFingerprint& now) {
        now = {true, 0, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, 0};
        return hashOpenFile(fd, static_cast<std::uint64_t>(st.st_size), now.size, now.hash);
    }

    // Reads what the file holds now. Another writer may have renamed a new file over the name
    // between our open and our lock; the lock then moves to the file the name names now, so
    // what is read is what this write replaces.
    int readPresent(std::optional<std::string>& present, FileFingerprint& now) {
        for (int attempt = 0; exists && attempt < 8; ++attempt) {
            Fd in(openRetry(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
            struct stat named {};
            if (!in.valid() && errno == ENOENT) {
                exists = false;  // removed meanwhile: the rename creates it afresh
                mode = modeForNewFile();
                lock.reset();
                break;
            }
            if (!in.valid() || ::fstat(in.get(), &named) != 0) {
                return errorNumberFromErrno(errno);
            }
            if (named.st_dev == old.st_dev && named.st_ino == old.st_ino) {
                // Hashed a piece at a time first: an unchanged file, as at nearly every save,
                // is never held in memory whole. Only a changed one is read again for `decide`.
                if (const int e = hashPresent(in.get(), named, now)) {
                    return e;
                }
                if (sameContent(now, rules.check->expected)) {
                    return 0;
                }
                std::string bytes;
                try {
                    bytes.resize(static_cast<size_t>(named.st_size));
                } catch (const std::exception&) {
                    return err::kOutOfMemory;
                }
                const ssize_t got = ::lseek(in.get(), 0, SEEK_SET) == 0
                                        ? readFully(in.get(), bytes.data(), bytes.size())
                                        : -1;
                if (got < 0) {
                    return errorNumberFromErrno(errno);
                }
                bytes.resize(static_cast<size_t>(got));
                now = {true, bytes.size(), named.st_mtim.tv_sec, named.st_mtim.tv_nsec,
                       contentHash(bytes)};
                present = std::move(bytes);
                return 0;
            }
            lock.reset(openRetry(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
            if (!lock.valid() ||
                detail::seamLockTarget(lock.get(), target, lockExclusiveWaiting) != 0 ||
                ::fstat(lock.get(), &old) != 0) {
                return errorNumberFromErrno(errno);
            }
            mode = old.st_mode & 07777;
        }
        if (exists) {
            return err::kPermissionDenied;  // replaced again and again: another writer is busy
        }
        now = FileFingerprint{};
        return 0;
    }

    // Moves the finished temporary file to the target's name; with keepExisting it never
    // replaces a file that stands there (58).
    int moveIntoPlace() {
        if (!rules.keepExisting) {
            return detail::seamRename(temp, target) == 0 ? 0 : errorNumberFromErrno(errno);
        }
        if (detail::seamRenameNoReplace(temp, target) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno == EEXIST ? err::kFileAlreadyExists : errorNumberFromErrno(errno);
        }
        // A file system without the no-replace rename: a hard link fails the same way.
        if (::link(temp.c_str(), target.c_str()) != 0) {
            return errno == EEXIST ? err::kFileAlreadyExists : errorNumberFromErrno(errno);
        }
        ::unlink(temp.c_str());
        return 0;
    }

    void flush() {
        if (error == 0 && !buffer.empty() && !inPlace) {
            fail(writeAll(out.get(), buffer, temp));
            startWriteBack(buffer.size());
        }
        if (!inPlace) {
            buffer.clear();
        }
    }

    // For a flushed write, has the disk start on the bytes just written while the rest is
    // still being made, so the flush at the end waits for the last part only. A hint: a
    // failure changes nothing (the flush at the end reports any).
    void startWriteBack(size_t bytes) {
        queued += bytes;
        if (error != 0 || (!sync && rules.check == nullptr)) {
            return;
        }
        if (!following && queued >= kWriteBackThreadBytes) {
            following = std::make_unique<WrittenBytesThread>(out.get(), queued - bytes, sync,
                                                             rules.check != nullptr);
        }
        if (following) {
            following->writtenUpTo(queued);
        } else if (sync) {
            ::sync_file_range(out.get(), static_cast<off_t>(queued - bytes),
                              static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
        }
    }

    // Rewrites the locked target itself: room for the new content is claimed first, so a full
    // disk fails before any old byte is overwritten; then the bytes, the new length, the flush.
    void finishInPlace() {
        const int fd = lock.get();
        const auto size = static_cast<off_t>(buffer.size());
        if (size > old.st_size && ::fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP &&
            errno != ENOSYS) {
            fail(errorNumberFromErrno(errno));
            return;
        }
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            fail(errorNumberFromErrno(errno));
            return;
        }
        fail(writeAll(fd, buffer, target));
        if (error == 0) {
            if (detail::seamTruncate(fd, size, target) != 0) {
                fail(errorNumberFromErrno(errno));
            }
        }
        if (error == 0 && sync) {
            if (const int e = flushData(fd, target)) {
                fail(errorNumberFromErrno(e));
            }
        }
        buffer.clear();
    }

    void removeTemp() {
        following.reset();
        if (!temp.empty()) {
            ::unlink(temp.c_str());  // still locked, so no start-up takes it for a leftover
            temp.clear();
        }
        out.reset();
    }
};

WholeFileWriter::WholeFileWriter(const fs::path& file, bool sync)
    : WholeFileWriter(file, sync, WriteRules{}) {}

WholeFileWriter::WholeFileWriter(const fs::path& file, bool sync, WriteRules rules)
    : impl_(new Impl) {
    impl_->sync = sync;
    impl_->rules = rules;
    impl_->open(file);
}

const FileFingerprint& WholeFileWriter::written() const {
    return impl_->written;
}

WholeFileWriter::~WholeFileWriter() {
    impl_->removeTemp();
}

void WholeFileWriter::expectBytes(std::uint64_t bytes) {
    Impl& w = *impl_;
    if (w.error != 0 || w.finished || w.inPlace || !w.out.valid() || bytes <= w.claimed) {
        return;
    }
    // The file keeps the size of what is written; a disk that cannot give the room fails the
    // writes themselves, if they need it.
    if (::fallocate(w.out.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
        w.claimed = static_cast<size_t>(bytes);
    }
}

void WholeFileWriter::append(std::string_view bytes) {
    Impl& w = *impl_;
    if (w.error != 0 || w.finished) {
        return;
    }
    if (w.inPlace) {
        try {
            w.buffer.append(bytes);  // written at finish(), when the content is complete
        } catch (const std::exception&) {
            w.fail(err::kOutOfMemory);
            w.buffer.clear();
        }
        return;
    }
    if (bytes.size() < kDirectBytes && w.buffer.size() + bytes.size() <= kChunkBytes) {
        if (w.buffer.capacity() == 0) {
            w.buffer.reserve(kChunkBytes);
        }
        w.buffer.append(bytes);
        return;
    }
    w.flush();
    if (bytes.size() >= kDirectBytes) {
        w.fail(writeAll(w.out.get(), bytes, w.temp));  // large pieces go straight out
        w.startWriteBack(bytes.size());
    } else {
        w.buffer.append(bytes);
    }
}

int WholeFileWriter::finish() {
    Impl& w = *impl_;
    if (w.finished) {
        return w.error;
    }
    w.finished = true;
    if (w.inPlace) {
        // The new content is all in the buffer, which the rewrite empties.
        const std::uint64_t size = w.buffer.size();
        const std::uint64_t hash =
            w.error == 0 && w.rules.check != nullptr ? contentHash(w.buffer) : 0;
        if (w.error == 0) {
            w.finishInPlace();
        }
        if (w.error == 0 && w.finalMode() != w.mode) {
            // Tightened where this user may (their own file); another user's stays as it is.
            [[maybe_unused]] const int ignored = ::fchmod(w.lock.get(), w.finalMode());
        }
        if (w.error == 0 && w.rules.check != nullptr) {
            struct stat st {};
            if (::fstat(w.lock.get(), &st) == 0) {
                w.written = {true, size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, hash};
            }
        }
        w.lock.reset();
        return w.error;
    }
    w.flush();
    // The flush below waits for all the disk was not asked to take; the pieces not hashed yet
    // are hashed below.
    std::vector<std::uint64_t> hashedPieces;
    if (w.following) {
        w.following->stop();
        hashedPieces = w.following->takePieceHashes();
        w.following.reset();
    }
    if (w.error == 0 && w.claimed > w.queued &&
        detail::seamTruncate(w.out.get(), static_cast<long>(w.queued), w.temp) != 0) {
        w.fail(errorNumberFromErrno(errno));  // the room claimed beyond the content given back
    }
    // A checked write hashes what the temporary file holds, read back from the page cache on a
    // few threads while the disk takes it in.
    FileFingerprint written;
    int hashError = 0;
    const auto hashWritten = [&] {
        hashError = hashOpenFile(w.out.get(), w.queued, written.size, written.hash, hashedPieces);
    };
    const auto flushToDisk = [&] {
        if (const int e = flushData(w.out.get(), w.temp)) {
            w.fail(errorNumberFromErrno(e));
        }
    };
    const bool hash = w.error == 0 && w.rules.check != nullptr;
    const bool flush = w.error == 0 && w.sync;
    if (hash && flush) {
        runInParallel(2, [&](size_t part) { part == 0 ? flushToDisk() : hashWritten(); });
    } else if (hash) {
        hashWritten();
    } else if (flush) {
        flushToDisk();
    }
    if (hashError != 0) {
        w.fail(hashError);
    }
    if (w.error == 0 && ::fchmod(w.out.get(), w.finalMode()) != 0) {
        w.fail(errorNumberFromErrno(errno));
    }
    if (w.error == 0 && w.exists && (w.old.st_uid != ::geteuid() || w.old.st_gid != ::getegid())) {
        // Keep the owner where we may (as root); an ordinary user keeps their own file anyway.
        [[maybe_unused]] const int ignored = ::fchown(w.out.get(), w.old.st_uid, w.old.st_gid);
    }
    if (w.error == 0 && w.rules.check != nullptr) {
        struct stat st {};
        if (::fstat(w.out.get(), &st) == 0) {
            w.written = {true, written.size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, written.hash};
        }
    }
    if (w.error == 0) {
        w.fail(w.moveIntoPlace());
    }
    if (w.error != 0) {
        w.removeTemp();
        return w.error;
    }
    // Renamed: the name is the target's now. The temporary file is closed (dropping its lock)
    // only after the rename, so no start-up can take it for a leftover in between.
    w.temp.clear();
    if (detail::seamClose(w.out.release(), w.target) != 0) {
        // A delayed write error: the file is in place, but what it holds is in doubt.
        w.fail(errorNumberFromErrno(errno));
    }
    if (w.sync) {
        syncFolder(folderOf(w.target));
    }
    // The replaced file is gone from the folder; closing it frees its pages and its room on
    // the disk, which for a large file takes a while and is left to a thread of its own.
    if (w.lock.valid() && w.old.st_size >= kLargeFileBytes) {
        closeOnItsOwnThread(std::move(w.lock));
    }
    w.lock.reset();
    return w.error;
}

int writeWholeFile(const fs::path& file, std::string_view bytes, bool sync) {
    WholeFileWriter writer(file, sync);
    writer.append(bytes);
    return writer.finish();
}

int fileModeOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

void removeStaleTemporaryFiles(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        if (!isTemporaryName(path.filename().string())) {
            continue;
        }
        // Only a plain file of this user's that no writer holds locked.
        Fd fd(openRetry(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || lockExclusive(fd.get()) != 0) {
            continue;
        }
        ::unlink(path.c_str());
    }
}

}  // namespace tw
