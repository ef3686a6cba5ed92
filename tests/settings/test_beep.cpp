/*
 * Drives SBEEP with a fake tone player and checks that a zero mute flag gives one tone and the
 * other tested values none.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "settings/beep.h"
#include "support/fakes.h"

namespace tw {
namespace {

TEST(Sbeep, SoundsOnlyWhileTheMuteFlagIsZero) {
    struct Case {
        std::int32_t mute;
        std::vector<std::pair<int, int>> tones;
    };
    const Case cases[] = {
        {0, {{275, 150}}},
        {1, {}},
        // Any nonzero value silences it, an even one too.
        {2, {}},
        {-1, {}},
        {2147483647, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mute);
        // State and fake are new for each case, so no tone carries over.
        ProgramState state;
        state.mute = c.mute;
        test::FakeTones tones;
        SBEEP(state, tones);
        EXPECT_EQ(tones.tones, c.tones);
    }
}

}  // namespace
}  // namespace tw
