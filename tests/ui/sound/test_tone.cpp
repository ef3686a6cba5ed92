// The beep's samples: length, pitch, purity and click-free ends.

#include "ui/sound/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

using tw::ui::kToneSampleRate;
using tw::ui::toneSamples;

// Power of the samples at `hz` (one DFT bin at an arbitrary frequency).
double powerAt(const std::vector<std::int16_t>& s, double hz) {
    double re = 0, im = 0;
    const double w = 2.0 * std::numbers::pi * hz / kToneSampleRate;
    for (std::size_t i = 0; i < s.size(); ++i) {
        re += s[i] * std::cos(w * i);
        im -= s[i] * std::sin(w * i);
    }
    return re * re + im * im;
}

int maxAbs(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int m = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        m = std::max(m, std::abs(static_cast<int>(s[i])));
    }
    return m;
}

struct ToneCase {
    int hz;
    int ms;
    std::size_t samples;  // 44100 * ms / 1000
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.hz << " Hz, " << c.ms << " ms";
}

class ToneTest : public testing::TestWithParam<ToneCase> {};

TEST_P(ToneTest, HasTheExactLength) {
    const auto& c = GetParam();
    EXPECT_EQ(toneSamples(c.hz, c.ms).size(), c.samples);
}

TEST_P(ToneTest, SpectrumPeaksAtTheAskedPitch) {
    const auto& c = GetParam();
    const auto s = toneSamples(c.hz, c.ms);
    // Coarse scan of the audible beep range, then a fine one around its strongest bin.
    double bestHz = 0, bestPower = -1;
    const auto scan = [&](double from, double to, double step) {
        for (double hz = from; hz <= to; hz += step) {
            const double p = powerAt(s, hz);
            if (p > bestPower) {
                bestPower = p;
                bestHz = hz;
            }
        }
    };
    scan(50, 4000, 5);
    scan(bestHz - 5, bestHz + 5, 0.25);
    EXPECT_NEAR(bestHz, c.hz, 1.0);
    // A sine, not a square or clipped wave: the harmonics carry next to nothing.
    EXPECT_LT(powerAt(s, 2.0 * c.hz), bestPower * 1e-3);
    EXPECT_LT(powerAt(s, 3.0 * c.hz), bestPower * 1e-3);
}

TEST_P(ToneTest, FadesInAndOutWithoutClicks) {
    const auto& c = GetParam();
    const auto s = toneSamples(c.hz, c.ms);
    const std::size_t n = s.size();
    const std::size_t perMs = kToneSampleRate / 1000;
    const std::size_t period = kToneSampleRate / c.hz + 1;
    const int peak = maxAbs(s, 0, n);
    EXPECT_GT(peak, 8000) << "too quiet to hear";
    EXPECT_LT(peak, 32767) << "clipped";

    // Both ends start near silence...
    EXPECT_EQ(s.front(), 0);
    EXPECT_LT(std::abs(s.back()), peak / 20);
    EXPECT_LT(maxAbs(s, 0, perMs / 2), peak / 6);
    EXPECT_LT(maxAbs(s, n - perMs / 2, n), peak / 6);
    // ...and reach full level within a few milliseconds.
    EXPECT_GE(maxAbs(s, 8 * perMs, 8 * perMs + period), peak * 95 / 100);
    EXPECT_GE(maxAbs(s, n - 8 * perMs - period, n - 8 * perMs), peak * 95 / 100);

    // No jump anywhere exceeds the steepest slope of the sine itself.
    const double steepest = 2.0 * std::numbers::pi * c.hz / kToneSampleRate * peak;
    int jump = 0;
    for (std::size_t i = 1; i < n; ++i) {
        jump = std::max(jump, std::abs(s[i] - s[i - 1]));
    }
    EXPECT_LE(jump, steepest * 1.1 + 2);
}

INSTANTIATE_TEST_SUITE_P(Beeps, ToneTest,
                         testing::Values(ToneCase{275, 150, 6615}, ToneCase{250, 300, 13230},
                                         ToneCase{1000, 50, 2205}),
                         [](const auto& info) {
                             return std::to_string(info.param.hz) + "Hz_" +
                                    std::to_string(info.param.ms) + "ms";
                         });

TEST(ToneEdges, NoDurationGivesNoSamples) {
    EXPECT_TRUE(toneSamples(275, 0).empty());
    EXPECT_TRUE(toneSamples(275, -5).empty());
}

TEST(ToneEdges, ToneShorterThanBothFadesStillStartsAndEndsSilent) {
    const auto s = toneSamples(1000, 4);  // 176 samples, less than two 5 ms fades
    ASSERT_EQ(s.size(), 176u);
    const int peak = maxAbs(s, 0, s.size());
    EXPECT_GT(peak, 0);
    EXPECT_EQ(s.front(), 0);
    EXPECT_LT(std::abs(s.back()), peak / 10 + 1);
}

TEST(ToneEdges, OtherSampleRatesScaleTheLength) {
    EXPECT_EQ(toneSamples(275, 150, 48000).size(), 7200u);
    EXPECT_EQ(toneSamples(275, 150, 8000).size(), 1200u);
}

}  // namespace
