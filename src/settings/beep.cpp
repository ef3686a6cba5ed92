#include "settings/beep.h"

namespace tw {

// SBEEP: the confirmation beep, silent while the mute flag is set.
void SBEEP(const ProgramState& state, TonePort& tones) {
    if (state.mute == 0) {
        tones.tone(kBeepHz, kBeepMs);
    }
}

}  // namespace tw
