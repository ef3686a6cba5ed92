#pragma once
// The program's two tones: the confirmation beep and the find's no-match tone.

#include "common/ports.h"
#include "store/program_state.h"

namespace tw {

inline constexpr int kBeepHz = 275;
inline constexpr int kBeepMs = 150;
inline constexpr int kNotFoundHz = 250;
inline constexpr int kNotFoundMs = 300;

// Sounds the confirmation beep (275 Hz, 150 ms) unless the mute flag is nonzero.
void SBEEP(const ProgramState& state, TonePort& tones);

}  // namespace tw
