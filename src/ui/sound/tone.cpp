#include "ui/sound/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tw::ui {

namespace {

// Peak level of a beep: half of full scale, loud enough to hear, far from clipping.
constexpr double kAmplitude = 16383.0;
// Length of the fade-in and fade-out that keep the speaker from clicking.
constexpr int kFadeMs = 5;

}  // namespace

std::vector<std::int16_t> toneSamples(int frequencyHz, int durationMs, int sampleRate) {
    if (durationMs <= 0 || sampleRate <= 0) {
        return {};
    }
    const auto count =
        static_cast<std::size_t>(static_cast<std::int64_t>(sampleRate) * durationMs / 1000);
    std::vector<std::int16_t> samples(count);
    // A tone shorter than two fades fades in over its first half and out over its second.
    const std::size_t fade =
        std::min(static_cast<std::size_t>(static_cast<std::int64_t>(sampleRate) * kFadeMs / 1000),
                 count / 2);
    const double step = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (std::size_t i = 0; i < count; ++i) {
        double gain = 1.0;
        if (i < fade) {
            gain = static_cast<double>(i) / fade;
        } else if (count - 1 - i < fade) {
            gain = static_cast<double>(count - 1 - i) / fade;
        }
        const double value = kAmplitude * gain * std::sin(step * static_cast<double>(i));
        samples[i] = static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
}

}  // namespace tw::ui
