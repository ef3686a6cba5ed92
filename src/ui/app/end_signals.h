#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, kill, Ctrl+C in the terminal) end the program through
// its close sequence instead of killing it. The signal handler only writes the signal's number
// to a pipe (no Qt call, nothing that is not async-signal-safe); a socket notifier on the
// pipe's other end reports it on the UI thread's event loop.

#include <QObject>

class QSocketNotifier;

namespace tw::ui {

class EndSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once per process; a signal that arrives before an EndSignals
    // exists waits in the pipe. A signal inherited as ignored (nohup) stays ignored.
    static void install();

    // Reports the signals on this thread's event loop (needs a QCoreApplication).
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;

signals:
    // A signal arrived; it is reported again for every further signal.
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tw::ui
