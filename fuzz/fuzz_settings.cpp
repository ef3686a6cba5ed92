// The settings reader: any settings file read through "get" never fails or hangs; the find
// term holds at most 99 characters; what "save" writes afterwards reads back as the same
// values; and the text-to-number conversion stays in range for any text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/settings.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t n = tw::settingsTextToNumber(text);
    TW_FUZZ_CHECK(tw::settingsTextToNumber(tw::settingsNumberToText(n)) == n);

    const auto& dir = tw::fuzz::workFolder();
    tw::fuzz::putFile(dir / "tarnwick.ini", data, size);
    tw::test::CoreHarness h(dir);
    tw::test::FakeSettingsWindow window;
    tw::SETTINGS("get", h.state, h.ctx, window);
    TW_FUZZ_CHECK(h.state.findTerm.size() <= 99);
    TW_FUZZ_CHECK(h.errorReport.reports.empty());

    // The values read, to compare with those read back after the save.
    const auto cfn = h.state.cfn;
    const auto mute = h.state.mute;
    const auto backupNumber = h.state.backupNumber;
    tw::test::FakeSettingsWindow placed;  // a real window is never larger than the screens
    placed.left = -8;
    placed.top = 12;
    tw::SETTINGS("save", h.state, h.ctx, placed);
    tw::test::CoreHarness again(dir);
    tw::test::FakeSettingsWindow reopened;
    tw::SETTINGS("get", again.state, again.ctx, reopened);
    TW_FUZZ_CHECK(again.state.cfn == cfn);
    TW_FUZZ_CHECK(again.state.mute == mute);
    TW_FUZZ_CHECK(again.state.backupNumber == backupNumber);
    TW_FUZZ_CHECK(again.state.minimized == 0 && again.state.maximized == 0);
    TW_FUZZ_CHECK(reopened.left == placed.left && reopened.top == placed.top);
    TW_FUZZ_CHECK(reopened.width == placed.width && reopened.height == placed.height);
    return 0;
}
