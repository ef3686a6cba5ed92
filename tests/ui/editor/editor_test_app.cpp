// One QApplication for the editor tests (they run on the offscreen platform).

#include "ui/ui_test_support.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new tw::ui::QtTestApplication("test_ui_editor"));

}  // namespace
