/*
 * Installs SIG_IGN for SIGXFSZ across the whole process; the previous disposition is not kept.
 */
#include "common/process_signals.h"

#include <csignal>

namespace tw {

void ignoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace tw
