#pragma once
// Plays tones on the default audio output from a worker thread, one after another in call
// order, without blocking the caller. Silent (and quiet on the console) where no sound server
// answers.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "common/ports.h"

namespace tw::ui {

class Beeper final : public TonePort {
public:
    Beeper();
    ~Beeper() override;
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;

    // Queues a tone; returns at once.
    void tone(int frequencyHz, int durationMs) override;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<int, int>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tw::ui
