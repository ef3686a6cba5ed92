#include "import/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tw::vcard {

namespace {

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

}  // namespace

ImportFileBytes readImportFile(const std::filesystem::path& file) {
    ImportFileBytes result;
    // O_NONBLOCK: a named pipe or a device must not hang the window before fstat refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result.problem = systemMessage(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.problem = systemMessage(errno);
    } else if (S_ISDIR(info.st_mode)) {
        result.problem = "it is a folder";
    } else if (!S_ISREG(info.st_mode)) {
        result.problem = "it is not a plain file";
    } else if (static_cast<std::uintmax_t>(info.st_size) > kLargestImportFile) {
        result.problem = "it is larger than 1 GB";
    } else {
        result.bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < result.bytes.size()) {
            const ssize_t n = ::read(fd, result.bytes.data() + got, result.bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                result.problem = systemMessage(errno);
                break;
            }
            if (n == 0) {
                break;  // the file got shorter while it was read
            }
            got += static_cast<std::size_t>(n);
        }
        result.bytes.resize(got);
        // A file that grew while it was read: the rest is read too, up to the limit.
        char more[65536];
        while (result.problem.empty()) {
            const ssize_t n = ::read(fd, more, sizeof more);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            if (result.bytes.size() + static_cast<std::size_t>(n) > kLargestImportFile) {
                result.problem = "it is larger than 1 GB";
                break;
            }
            result.bytes.append(more, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!result.problem.empty()) {
        result.bytes.clear();
    }
    return result;
}

}  // namespace tw::vcard
