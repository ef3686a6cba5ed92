// One QApplication for every window test. Closing a test's window must not end it.

#include "ui/ui_test_support.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(
    new tw::ui::QtTestApplication("test_window", /*quitOnLastWindowClosed=*/false));

}  // namespace
