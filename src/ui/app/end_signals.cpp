#include "ui/app/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QSocketNotifier>

namespace tw::ui {

namespace {

// The pipe's two ends: the handler writes to [1], the notifier reads [0].
int endPipe[2] = {-1, -1};

extern "C" void onEndSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending report: dropping this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(endPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void EndSignals::install() {
    if (endPipe[0] >= 0) {
        return;
    }
    if (::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        endPipe[0] = endPipe[1] = -1;
        return;
    }
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (sig != SIGTERM && old.sa_handler == SIG_IGN) {
            continue;  // started with nohup or in the background: the user asked to ignore it
        }
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(sig, &action, nullptr);
    }
}

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    install();
    if (endPipe[0] < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::drain);
    // Signals that came before the event loop ran are in the pipe already.
    notifier_->setEnabled(true);
}

EndSignals::~EndSignals() = default;

void EndSignals::drain() {
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(endPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            emit received(bytes[i]);
        }
    }
}

}  // namespace tw::ui
