#pragma once
// Plays tones on the default audio output from a worker thread, one after another in call
// order, without blocking the caller. Silent (and quiet on the console) where no sound server
// answers.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/ports.h"

namespace tw::ui {

// One open connection to an audio output.
class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    // Plays mono 16-bit samples at kToneSampleRate and returns when they have sounded; false
    // when the connection broke.
    virtual bool play(const std::vector<std::int16_t>& samples) = 0;
};

// Opens a connection to the audio output; nullptr when none answers.
using ToneOutputOpener = std::function<std::unique_ptr<ToneOutput>()>;
// The clock the retry delay is measured on.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Connects to the default PulseAudio server (PipeWire serves it too); nullptr when none answers.
std::unique_ptr<ToneOutput> openPulseOutput();

class Beeper final : public TonePort {
public:
    // Plays through PulseAudio.
    Beeper();
    // Plays through `open`. After a failed connection, tones within `retryDelay` are dropped
    // without trying again; `now` tells the time.
    explicit Beeper(ToneOutputOpener open,
                    std::chrono::milliseconds retryDelay = std::chrono::seconds(1),
                    SteadyNow now = std::chrono::steady_clock::now);
    // Drops the tones not yet started and waits only for the one sounding.
    ~Beeper() override;
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;

    // Queues a tone; returns at once.
    void tone(int frequencyHz, int durationMs) override;

private:
    void run();

    ToneOutputOpener open_;
    std::chrono::milliseconds retryDelay_;
    SteadyNow now_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<int, int>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tw::ui
