#include "ui/sound/beeper.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include "ui/sound/tone.h"

namespace tw::ui {

namespace {

// Tones waiting beyond this are dropped, so a burst of beeps cannot keep sounding long after
// the burst has ended.
constexpr std::size_t kMaxQueued = 8;
// A connection unused for this long is closed, so the program does not hold the sound device
// open between beeps.
constexpr auto kIdleClose = std::chrono::seconds(2);

class PulseOutput final : public ToneOutput {
public:
    explicit PulseOutput(pa_simple* stream) : stream_(stream) {}
    ~PulseOutput() override { pa_simple_free(stream_); }
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    bool play(const std::vector<std::int16_t>& samples) override {
        if (samples.empty()) {
            return true;
        }
        int error = 0;
        if (pa_simple_write(stream_, samples.data(), samples.size() * sizeof(std::int16_t),
                            &error) < 0) {
            return false;
        }
        // Draining starts playback at once and returns when the tone has sounded.
        return pa_simple_drain(stream_, &error) >= 0;
    }

private:
    pa_simple* stream_;
};

}  // namespace

std::unique_ptr<ToneOutput> openPulseOutput() {
    // Native-endian 16-bit samples, as toneSamples makes them (S16LE on x86 and ARM).
    const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(kToneSampleRate), 1};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Tarnwick", PA_STREAM_PLAYBACK, nullptr, "Beep",
                                      &format, nullptr, nullptr, &error);
    if (stream == nullptr) {
        return nullptr;
    }
    return std::make_unique<PulseOutput>(stream);
}

Beeper::Beeper() : Beeper(openPulseOutput) {}

Beeper::Beeper(ToneOutputOpener open, std::chrono::milliseconds retryDelay, SteadyNow now)
    : open_(std::move(open)),
      retryDelay_(retryDelay),
      now_(std::move(now)),
      worker_([this] { run(); }) {}

Beeper::~Beeper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_one();
    worker_.join();
}

void Beeper::tone(int frequencyHz, int durationMs) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= kMaxQueued) {
            return;
        }
        queue_.emplace_back(frequencyHz, durationMs);
    }
    wake_.notify_one();
}

// The worker: connects when a tone is due, plays the queue in order, and closes the connection
// when idle. After a failed connection it tries again only for a tone due `retryDelay_` later.
void Beeper::run() {
    std::unique_ptr<ToneOutput> output;
    bool failed = false;
    auto failedAt = std::chrono::steady_clock::time_point{};
    std::unique_lock lock(mutex_);
    const auto due = [this] { return stopping_ || !queue_.empty(); };
    for (;;) {
        if (output) {
            if (!wake_.wait_for(lock, kIdleClose, due)) {
                auto idle = std::move(output);
                lock.unlock();
                idle.reset();
                lock.lock();
                continue;
            }
        } else {
            wake_.wait(lock, due);
        }
        if (stopping_) {
            break;
        }
        const auto [frequencyHz, durationMs] = queue_.front();
        queue_.pop_front();
        lock.unlock();

        if (!output && (!failed || now_() - failedAt >= retryDelay_)) {
            output = open_();
            failed = output == nullptr;
            failedAt = now_();
        }
        if (output && !output->play(toneSamples(frequencyHz, durationMs))) {
            output.reset();
        }
        lock.lock();
    }
    lock.unlock();
    output.reset();
}

}  // namespace tw::ui
