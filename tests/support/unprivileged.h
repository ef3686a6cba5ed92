#pragma once
// Runs a piece of a test as an ordinary user, where permission bits take effect: root ignores
// them. In a child process that drops to the user "nobody" (65534) when the test runs as root,
// or keeps the test's own user otherwise. The child's result is its exit code.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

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

}  // namespace tw::test
