#pragma once
// Runs a piece of a test as an ordinary user, where permission bits take effect: root ignores
// them. In a child process that drops to the user "nobody" (65534) when the test runs as root,
// or keeps the test's own user otherwise. The child's result is its exit code.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>

#include "support/temp_dir.h"

namespace tw::test {

inline constexpr uid_t kNobody = 65534;

// The exit code that `body` returns in the child, or -1 when the child could not run or died.
inline int runUnprivileged(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            std::_Exit(120);
        }
        std::_Exit(body() & 0xFF);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// runUnprivileged under umask 022, as most desktops set it, in `folder` opened to everyone
// first so that the ordinary user may create files there.
inline int runInOpenFolderWithUmask022(const std::filesystem::path& folder,
                                       const std::function<int()>& body) {
    ::chmod(folder.c_str(), 0777);
    return runUnprivileged([&] {
        ::umask(022);
        return body();
    });
}

// Writes `bytes` to `file` and gives it the permission bits `mode`; a mode of -1 leaves the
// file out (for the cases without it).
inline void writeFileWithMode(const std::filesystem::path& file, std::string_view bytes, int mode) {
    if (mode >= 0) {
        writeFile(file, bytes);
        ::chmod(file.c_str(), static_cast<mode_t>(mode));
    }
}

}  // namespace tw::test
