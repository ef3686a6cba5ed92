// The eleven shortcuts: which key and modifiers give which command, and the application-wide
// filter that takes them from the focused widget of the main window.

#include "ui/window/shortcuts.h"

#include <vector>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace tw::ui {
namespace {

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int command;  // 0: not a shortcut
};

const KeyCase kKeys[] = {
    {Qt::Key_Delete, kCtrl, 507},
    {Qt::Key_D, kCtrl, 515},
    {Qt::Key_E, kCtrl, 510},
    {Qt::Key_F, kCtrl, 518},
    {Qt::Key_I, kCtrl, 509},
    {Qt::Key_R, kCtrl, 516},
    {Qt::Key_M, kCtrl, 514},
    {Qt::Key_N, kCtrl, 519},
    {Qt::Key_S, kCtrl, 505},
    {Qt::Key_F, kCtrlShift, 517},
    {Qt::Key_S, kCtrlShift, 512},
    // The keys added for New, All and Exit.
    {Qt::Key_N, kCtrlShift, 506},
    {Qt::Key_A, kCtrlShift, 511},
    {Qt::Key_Q, kCtrl, 513},
    {Qt::Key_Q, kCtrlShift, 0},
    {Qt::Key_Q, Qt::NoModifier, 0},
    {Qt::Key_N, kCtrl | Qt::AltModifier, 0},
    // The numeric keypad's Delete is the same key.
    {Qt::Key_Delete, kCtrl | Qt::KeypadModifier, 507},
    // Modifiers must match exactly.
    {Qt::Key_F, Qt::NoModifier, 0},
    {Qt::Key_S, Qt::ShiftModifier, 0},
    {Qt::Key_D, kCtrlShift, 0},
    {Qt::Key_Delete, kCtrlShift, 0},
    {Qt::Key_S, kCtrl | Qt::AltModifier, 0},
    {Qt::Key_F, kCtrlShift | Qt::AltModifier, 0},
    {Qt::Key_E, kCtrl | Qt::MetaModifier, 0},
    {Qt::Key_Delete, Qt::NoModifier, 0},
    {Qt::Key_A, kCtrl, 0},
    {Qt::Key_O, kCtrl, 0},
};

TEST(ShortcutCommand, MapsEachKeyWithExactModifiers) {
    for (const KeyCase& k : kKeys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        const std::optional<int> got = shortcutCommand(k.key, k.modifiers);
        if (k.command == 0) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, k.command);
        }
    }
}

TEST(ShortcutCommand, TableHoldsElevenDistinctShortcutsInOrder) {
    const std::vector<int> expected{507, 515, 510, 518, 509, 516, 514, 519, 505, 517, 512};
    std::vector<int> got;
    for (const Shortcut& s : shortcutTable()) {
        got.push_back(s.command);
        EXPECT_EQ(shortcutCommand(s.key, s.modifiers), s.command);
    }
    EXPECT_EQ(got, expected);
}

// Every toolbar command has a key, and every key names one command: the added keys take
// nothing from the table (Ctrl+N stays Find Next).
TEST(ShortcutCommand, EveryToolbarCommandHasItsOwnKey) {
    const std::vector<std::pair<int, const char*>> expected{
        {513, "Ctrl+Q"},       {511, "Ctrl+Shift+A"}, {505, "Ctrl+S"},
        {506, "Ctrl+Shift+N"}, {507, "Ctrl+Del"},     {510, "Ctrl+E"},
        {512, "Ctrl+Shift+S"}, {517, "Ctrl+Shift+F"}, {518, "Ctrl+F"}};
    for (const auto& [command, key] : expected) {
        SCOPED_TRACE(command);
        EXPECT_EQ(shortcutKey(command).toString().toStdString(), key);
    }
    EXPECT_EQ(shortcutKey(519).toString().toStdString(), "Ctrl+N");
    EXPECT_TRUE(shortcutKey(1).isEmpty());
    std::vector<QKeySequence> keys;
    for (const Shortcut& s : shortcutTable()) {
        keys.emplace_back(s.modifiers | s.key);
    }
    for (const Shortcut& s : addedShortcuts()) {
        keys.emplace_back(s.modifiers | s.key);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        for (size_t j = i + 1; j < keys.size(); ++j) {
            EXPECT_NE(keys[i], keys[j]) << keys[i].toString().toStdString();
        }
    }
}

// A window with an editor and a line edit under the filter, and a second window outside it.
class ShortcutFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        editor = new QPlainTextEdit(&window);
        line = new QLineEdit(&window);
        layout->addWidget(editor);
        layout->addWidget(line);
        filter = std::make_unique<ShortcutFilter>(
            window, [this](int id) { fired.push_back(id); }, [this] { return suspended; });
        QCoreApplication::instance()->installEventFilter(filter.get());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    QPlainTextEdit* editor = nullptr;
    QLineEdit* line = nullptr;
    std::unique_ptr<ShortcutFilter> filter;
    std::vector<int> fired;
    bool suspended = false;
};

TEST_F(ShortcutFilterTest, TakesTheKeyBeforeTheEditor) {
    editor->setPlainText("alpha beta");
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));

    // Ctrl+Delete would delete the word after the caret.
    QTest::keyClick(editor, Qt::Key_Delete, kCtrl);
    QTest::keyClick(editor, Qt::Key_E, kCtrl);

    EXPECT_EQ(fired, (std::vector<int>{507, 510}));
    EXPECT_EQ(editor->toPlainText(), "alpha beta");
}

TEST_F(ShortcutFilterTest, ShiftedAndOtherKeysReachTheWidget) {
    line->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->hasFocus(); }));

    QTest::keyClick(line, 'S', Qt::ShiftModifier);
    QTest::keyClick(line, Qt::Key_F, kCtrlShift);
    QTest::keyClick(line, Qt::Key_F, kCtrl);

    EXPECT_EQ(line->text(), "S");
    EXPECT_EQ(fired, (std::vector<int>{517, 518}));
}

TEST_F(ShortcutFilterTest, InactiveWhileSuspended) {
    editor->setPlainText("alpha beta");
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
    suspended = true;

    QTest::keyClick(editor, Qt::Key_Delete, kCtrl);

    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(editor->toPlainText(), "beta");
}

// Given something to do while suspended, a shortcut does that instead of its command and the
// focused control still never sees it; other keys reach the control as before.
TEST_F(ShortcutFilterTest, WhileSuspendedAShortcutDoesTheReplacementAndReachesNoWidget) {
    QCoreApplication::instance()->removeEventFilter(filter.get());
    int replaced = 0;
    filter = std::make_unique<ShortcutFilter>(
        window, [this](int id) { fired.push_back(id); }, [this] { return suspended; },
        [&replaced] { ++replaced; });
    QCoreApplication::instance()->installEventFilter(filter.get());
    editor->setPlainText("alpha beta");
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
    suspended = true;

    QTest::keyClick(editor, Qt::Key_Delete, kCtrl);
    QTest::keyClick(editor, Qt::Key_F, kCtrlShift);
    QTest::keyClick(editor, Qt::Key_X);

    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(editor->toPlainText(), "xalpha beta");

    suspended = false;
    QTest::keyClick(editor, Qt::Key_S, kCtrl);
    EXPECT_EQ(fired, std::vector<int>{505});
    EXPECT_EQ(replaced, 2);
}

TEST_F(ShortcutFilterTest, IgnoresOtherWindows) {
    QLineEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QTest::keyClick(&other, Qt::Key_S, kCtrl);
    QTest::keyClick(&other, Qt::Key_M, kCtrl);

    EXPECT_TRUE(fired.empty());
}

}  // namespace
}  // namespace tw::ui
