#pragma once
// Sine-tone samples for the program's beeps.

#include <cstdint>
#include <vector>

namespace tw::ui {

inline constexpr int kToneSampleRate = 44100;

// Mono signed 16-bit samples of a sine tone of `frequencyHz` lasting `durationMs`, with short
// fades at both ends so it starts and stops without a click.
std::vector<std::int16_t> toneSamples(int frequencyHz, int durationMs,
                                      int sampleRate = kToneSampleRate);

}  // namespace tw::ui
