// The beeper's worker: order, non-blocking calls, dropped connections, shutdown, and silence
// where no sound server answers.

#include "ui/sound/beeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "ui/sound/tone.h"

namespace {

using namespace std::chrono_literals;
using tw::ui::Beeper;
using tw::ui::ToneOutput;
using tw::ui::toneSamples;

// What the fake audio outputs saw, shared between the test and the beeper's worker.
struct Device {
    std::mutex mutex;
    std::condition_variable changed;
    int opens = 0;
    int failOpens = 0;    // the next this many opens answer "no server"
    int breakAfter = -1;  // the output opened next reports a broken connection after
                          // this many tones
    std::chrono::milliseconds playTime{0};
    std::promise<void> gate;  // the first tone waits for it when `blockFirst` is set
    std::shared_future<void> gateOpen = gate.get_future().share();
    bool blockFirst = false;
    std::vector<std::vector<std::int16_t>> played;
    bool started = false;

    template <class Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, pred);
    }
};

class FakeOutput final : public ToneOutput {
public:
    FakeOutput(Device& d, int breakAfter) : d_(d), breakAfter_(breakAfter) {}
    bool play(const std::vector<std::int16_t>& samples) override {
        bool block = false;
        {
            std::lock_guard lock(d_.mutex);
            block = d_.blockFirst && !d_.started;
            d_.started = true;
        }
        d_.changed.notify_all();
        if (block) {
            d_.gateOpen.wait();
        }
        std::this_thread::sleep_for(d_.playTime);
        std::lock_guard lock(d_.mutex);
        if (breakAfter_ == 0) {
            return false;
        }
        --breakAfter_;
        d_.played.push_back(samples);
        d_.changed.notify_all();
        return true;
    }

private:
    Device& d_;
    int breakAfter_;
};

tw::ui::ToneOutputOpener opener(Device& d) {
    return [&d]() -> std::unique_ptr<ToneOutput> {
        std::lock_guard lock(d.mutex);
        ++d.opens;
        d.changed.notify_all();
        if (d.failOpens > 0) {
            --d.failOpens;
            return nullptr;
        }
        const int breakAfter = d.breakAfter;
        d.breakAfter = -1;
        return std::make_unique<FakeOutput>(d, breakAfter);
    };
}

TEST(Beeper, PlaysTonesInCallOrder) {
    Device d;
    Beeper beeper(opener(d));
    beeper.tone(250, 100);
    beeper.tone(275, 150);
    beeper.tone(300, 50);
    ASSERT_TRUE(d.waitFor([&] { return d.played.size() == 3; }));
    EXPECT_EQ(d.played[0], toneSamples(250, 100));
    EXPECT_EQ(d.played[1], toneSamples(275, 150));
    EXPECT_EQ(d.played[2], toneSamples(300, 50));
    EXPECT_EQ(d.opens, 1) << "one connection serves consecutive tones";
}

TEST(Beeper, ToneReturnsWhileAnotherToneIsSounding) {
    Device d;
    d.blockFirst = true;
    Beeper beeper(opener(d));
    beeper.tone(275, 150);
    ASSERT_TRUE(d.waitFor([&] { return d.started; }));
    auto calls = std::async(std::launch::async, [&] {
        for (int i = 0; i < 3; ++i) {
            beeper.tone(275, 150);
        }
    });
    const bool returned = calls.wait_for(5s) == std::future_status::ready;
    d.gate.set_value();
    EXPECT_TRUE(returned) << "tone() waited for the sounding tone";
    ASSERT_TRUE(d.waitFor([&] { return d.played.size() == 4; }));
}

TEST(Beeper, ClosingDropsWaitingTonesAndFinishesTheSoundingOne) {
    Device d;
    d.playTime = 500ms;
    auto beeper = std::make_unique<Beeper>(opener(d));
    for (int i = 0; i < 5; ++i) {
        beeper->tone(275, 150);
    }
    ASSERT_TRUE(d.waitFor([&] { return d.started; }));
    beeper.reset();
    EXPECT_EQ(d.played.size(), 1u);
}

TEST(Beeper, BurstIsCappedSoBeepsDoNotTrailOnAndOn) {
    Device d;
    d.blockFirst = true;
    {
        Beeper beeper(opener(d));
        beeper.tone(275, 150);
        ASSERT_TRUE(d.waitFor([&] { return d.started; }));
        for (int i = 0; i < 50; ++i) {
            beeper.tone(275, 150);
        }
        d.gate.set_value();
        // The sounding tone and the eight that found room in the queue.
        ASSERT_TRUE(d.waitFor([&] { return d.played.size() == 9; }));
    }  // the worker has ended: nothing more can play
    EXPECT_EQ(d.played.size(), 9u);
}

// A clock the test sets (under the device's mutex); counts how often the worker has read it.
struct SetClock {
    explicit SetClock(Device& device) : d(device) {}
    tw::ui::SteadyNow now() {
        return [this] {
            std::lock_guard lock(d.mutex);
            ++reads;
            d.changed.notify_all();
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
        };
    }
    void set(std::int64_t at) {
        std::lock_guard lock(d.mutex);
        ms = at;
    }
    Device& d;
    std::int64_t ms = 0;
    int reads = 0;
};

TEST(Beeper, NoServerDropsTheToneAndTriesAgainOnlyAfterTheRetryDelay) {
    Device d;
    d.failOpens = 1;
    SetClock clock(d);
    Beeper beeper(opener(d), 1s, clock.now());
    beeper.tone(250, 100);  // no server: dropped, the failure's time noted
    ASSERT_TRUE(d.waitFor([&] { return d.opens == 1; }));
    ASSERT_TRUE(d.waitFor([&] { return clock.reads == 1; }));

    clock.set(999);
    beeper.tone(275, 150);  // within the retry delay: dropped without a new attempt
    // After a failure the worker reads the clock once for each tone it takes.
    ASSERT_TRUE(d.waitFor([&] { return clock.reads == 2; }));
    EXPECT_EQ(d.opens, 1);

    clock.set(1000);
    beeper.tone(300, 50);  // the server may be up now
    ASSERT_TRUE(d.waitFor([&] { return d.played.size() == 1; }));
    EXPECT_EQ(d.opens, 2);
    EXPECT_EQ(d.played[0], toneSamples(300, 50));
}

TEST(Beeper, BrokenConnectionIsReopenedForTheNextTone) {
    Device d;
    d.breakAfter = 1;
    Beeper beeper(opener(d), 0ms);
    beeper.tone(250, 100);
    beeper.tone(275, 150);  // the connection breaks: lost
    beeper.tone(300, 50);   // a new connection plays it
    ASSERT_TRUE(d.waitFor([&] { return d.played.size() == 2; }));
    EXPECT_EQ(d.opens, 2);
    EXPECT_EQ(d.played[0], toneSamples(250, 100));
    EXPECT_EQ(d.played[1], toneSamples(300, 50));
}

// The real PulseAudio client with a server address where nothing listens.
class NoSoundServer : public testing::Test {
protected:
    void SetUp() override { setenv("PULSE_SERVER", "unix:/nonexistent/tarnwick-test", 1); }
};

TEST_F(NoSoundServer, ConnectingFailsWithoutPrintingAnything) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto output = tw::ui::openPulseOutput();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(NoSoundServer, BeeperStaysSilentAndClosesAfterItsTones) {
    Device d;
    testing::internal::CaptureStderr();
    {
        // The real client, counted, so the test knows the server was tried.
        Beeper beeper([&d] {
            auto output = tw::ui::openPulseOutput();
            std::lock_guard lock(d.mutex);
            ++d.opens;
            d.changed.notify_all();
            return output;
        });
        for (int i = 0; i < 10; ++i) {
            beeper.tone(275, 150);
        }
        EXPECT_TRUE(d.waitFor([&] { return d.opens >= 1; }));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
