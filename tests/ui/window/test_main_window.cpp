// The real main window in a temporary working folder with fake sound, boxes and clock: start-up,
// controls, toolbar, shortcuts, Enter and Escape, placement and the close paths.

#include "ui/window/main_window.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "ui/editor/editor_widget.h"
#include "ui/editor/find_dialog.h"
#include "ui/ui_test_support.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/layout.h"
#include "ui/window/search_box_widget.h"
#include "ui/window/shortcuts.h"
#include "ui/window/status_line.h"
#include "ui/window/toolbar.h"
#include "ui/window/window_placement.h"

namespace tw::ui {
namespace {

namespace fs = std::filesystem;

std::string settingsText(int left, int top, int width, int height, int minimized = 0,
                         int maximized = 0, int cfn = 1) {
    return "[All]\nLeft= " + std::to_string(left) + "\nTop= " + std::to_string(top) +
           "\nWidth= " + std::to_string(width) + "\nHeight= " + std::to_string(height) +
           "\nRESearchTerm=TWC\nMinimized= " + std::to_string(minimized) +
           "\nMaximized= " + std::to_string(maximized) + "\nCFN= " + std::to_string(cfn) +
           "\nMute= 0\nBackupNumber= 0\n";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every command id is recorded and, unless the test lets them through, kept from the handler.
class MainWindowTest : public WindowFixture {
protected:
    void SetUp() override { writeFile(dir / "crm.txt", kTwoRecords); }

    void attachHooks(MainWindow& w) override {
        w.setRoutingHooks({[this](int id) {
                               commands.push_back(id);
                               return swallowCommands;
                           },
                           [this](int row) { selections.push_back(row); }});
    }

    QWidget* searchEdit() const { return window->searchBox().lineEdit(); }

    std::vector<int> commands;
    std::vector<int> selections;
    bool swallowCommands = true;
};

TEST_F(MainWindowTest, CreatedHiddenWithItsControls) {
    MainWindow& w = create();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Tarnwick 1.0");
    EXPECT_EQ(w.size(), QSize(800, 800));
    // The window draws the named resource icon, large and small.
    for (const int side : {32, 16}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(w.windowIcon().pixmap(side).toImage(),
                  resourceIcon("xlogo").pixmap(side).toImage());
        EXPECT_FALSE(w.windowIcon().pixmap(side).isNull());
    }
    EXPECT_EQ(w.statusLine().text(), "Welcome to Tarnwick!");

    EXPECT_EQ(w.searchBox().accessibleName(), "Search");
    EXPECT_EQ(w.contactList().accessibleName(), "Contacts");
    // The editor's name is on the view that shows its text (the large view in a large-view
    // run), and on it alone.
    const QWidget& shownEditor =
        w.editor().showsLargeView() ? *w.editor().focusProxy() : w.editor();
    EXPECT_EQ(shownEditor.accessibleName(), "Editor");
    const QList<QWidget*> controls = w.findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(controls.begin(), controls.end(),
                            [](const QWidget* c) { return c->accessibleName() == "Editor"; }),
              1);
    EXPECT_EQ(w.statusLine().accessibleName(), "Status");
    EXPECT_EQ(w.searchBox().size(), QSize(400, 200));

    for (QWidget* control :
         {static_cast<QWidget*>(&w.searchBox()), searchEdit(),
          static_cast<QWidget*>(&w.contactList()), static_cast<QWidget*>(w.contactList().header()),
          static_cast<QWidget*>(&w.editor()), static_cast<QWidget*>(&w.toolbar()),
          static_cast<QWidget*>(&w.statusLine())}) {
        SCOPED_TRACE(control->objectName().toStdString());
        const QFont f = control->font();
        EXPECT_EQ(f.family(), "Arial Black");
        EXPECT_EQ(f.pointSize(), 16);
        EXPECT_EQ(f.weight(), QFont::Bold);
    }
    EXPECT_TRUE(listFolder(dir.path()) == std::vector<std::string>{"crm.txt"});

    // Centred on the primary screen's available area, 1600 x 1000 here.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1600, 1000));
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(400, 100));
}

// The contact list, the editor and the search history keep their selection drawn as selected
// while another control has the focus.
TEST_F(MainWindowTest, SelectionsStayVisibleWithoutFocus) {
    MainWindow& w = create();
    for (QWidget* control :
         {static_cast<QWidget*>(&w.contactList()), static_cast<QWidget*>(&w.editor()),
          static_cast<QWidget*>(w.searchBox().historyList())}) {
        SCOPED_TRACE(control->objectName().toStdString());
        const QPalette pal = control->palette();
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
            EXPECT_EQ(pal.color(QPalette::Inactive, role), pal.color(QPalette::Active, role));
        }
    }
}

TEST_F(MainWindowTest, StartUpShowsRecordCfnWithoutBeepOrSecondLoad) {
    writeFile(settingsFile(), settingsText(30, 40, 900, 700, 0, 0, 2));
    MainWindow& w = create();
    int editorLoads = 0;
    QObject::connect(&w.editor(), &QPlainTextEdit::textChanged, [&] { ++editorLoads; });
    w.start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QCoreApplication::processEvents();  // anything start-up left queued has run

    EXPECT_TRUE(tones.tones.empty());
    EXPECT_TRUE(selections.empty());
    EXPECT_EQ(editorLoads, 1);
    EXPECT_EQ(w.editor().text(), kRecord2);
    EXPECT_EQ(w.state().cfn, 2);
    EXPECT_EQ(w.contactList().rowState(1), kRowSelected | kRowFocused);
    EXPECT_EQ(w.statusLine().text(), "Records: 2");
    EXPECT_EQ(w.searchBox().editText(), "Texas");
    EXPECT_EQ(w.searchBox().historyList()->count(), 2);
    EXPECT_TRUE(fs::is_directory(dir / "backup"));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(errorReport.reports.empty());
    EXPECT_EQ(focusedControl(), searchEdit());

    // After start-up a click on a row is handled: that record, one beep.
    QAbstractItemModel* model = w.contactList().model();
    const QPoint first = w.contactList().visualRect(model->index(0, 0)).center();
    QTest::mouseClick(w.contactList().viewport(), Qt::LeftButton, Qt::NoModifier, first);
    EXPECT_EQ(selections, std::vector<int>{0});
    EXPECT_EQ(w.editor().text(), kRecord1);
    EXPECT_EQ(tones.tones, (std::vector<std::pair<int, int>>{kBeep}));
}

// A CFN that names no record (left from a longer file, or hand-edited) starts on the nearest
// record instead of the out-of-range report.
TEST_F(MainWindowTest, CurrentRecordOutsideTheFileShowsTheNearestRecord) {
    const std::pair<int, int> cases[] = {{99, 2}, {3, 2}, {0, 1}, {-3, 1}};
    for (const auto& [saved, shown] : cases) {
        SCOPED_TRACE(saved);
        writeFile(settingsFile(), settingsText(30, 40, 900, 700, 0, 0, saved));
        MainWindow& w = open();

        EXPECT_EQ(w.state().cfn, shown);
        EXPECT_EQ(w.editor().text(), shown == 1 ? kRecord1 : kRecord2);
        EXPECT_EQ(w.contactList().rowState(shown - 1), kRowSelected | kRowFocused);
        EXPECT_TRUE(errorReport.reports.empty());
        EXPECT_TRUE(tones.tones.empty());
        window.reset();
    }
}

// On a contact list longer than its view, the row of the current record is scrolled into view
// at start-up.
TEST_F(MainWindowTest, StartUpScrollsTheCurrentRowIntoView) {
    std::string crm;
    for (int i = 1; i <= 120; ++i) {
        crm += (i > 1 ? "\r\n++++\r\nContact " : "Contact ") + std::to_string(i);
    }
    writeFile(dir / "crm.txt", crm);
    writeFile(settingsFile(), settingsText(30, 40, 900, 700, 0, 0, 90));
    MainWindow& w = open();
    ContactListView& list = w.contactList();
    ASSERT_EQ(list.rowCount(), 120);
    // The rows' vertical extents in the view.
    const int viewHeight = list.viewport()->height();
    const auto rowTop = [&list](int row) {
        return list.visualRect(list.model()->index(row, 0)).y();
    };
    const int rowHeight = list.visualRect(list.model()->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    ASSERT_GT(rowTop(119) - rowTop(0), viewHeight) << "the list is longer than its view";

    EXPECT_EQ(list.rowState(89), kRowSelected | kRowFocused);
    EXPECT_GE(rowTop(89), 0);
    EXPECT_LE(rowTop(89) + rowHeight, viewHeight) << rowTop(89) << " in " << viewHeight;
}

TEST_F(MainWindowTest, ControlsAreLaidOutUnderTheToolbar) {
    MainWindow& w = open();
    const int t = w.toolbar().height();
    EXPECT_GT(t, 32);
    // The first window's client area: 800 x 800 outer less the offscreen frame, 2 pixels a side.
    ASSERT_EQ(w.size(), QSize(796, 796));
    EXPECT_EQ(w.searchBox().geometry(), QRect(10, t + 10, 400, 200));
    EXPECT_EQ(w.contactList().geometry(), QRect(10, t + 220, 400, 796 - t - 270));
    EXPECT_EQ(w.editor().geometry(), QRect(415, t + 10, 371, 796 - t - 60));
    EXPECT_EQ(w.toolbar().geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(w.toolbar().width(), w.width());
    EXPECT_EQ(w.statusLine().geometry().bottom(), w.height() - 1);
    EXPECT_LE(w.statusLine().height(), 50);

    w.resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == QSize(1000, 700); }));
    EXPECT_EQ(w.searchBox().geometry(), QRect(10, t + 10, 400, 200));
    EXPECT_EQ(w.contactList().geometry(), QRect(10, t + 220, 400, 700 - t - 270));
    EXPECT_EQ(w.editor().geometry(), QRect(415, t + 10, 575, 700 - t - 60));
    EXPECT_EQ(w.toolbar().width(), 1000);
    EXPECT_EQ(w.statusLine().width(), 1000);
}

TEST_F(MainWindowTest, ToolbarEntriesInOrder) {
    MainWindow& w = open();
    struct Expected {
        const char* caption;
        int gap;
        int command;
        const char* icon;
    };
    const Expected expected[] = {
        {"Exit", 0, 513, "xexit"},        {"All", 0, 511, "xall"},
        {"Save", 0, 505, "xsave"},        {"New", 0, 506, "xnew"},
        {"Delete", 0, 507, "xdelete"},    {nullptr, 49, 0, nullptr},
        {"Show All", 0, 510, "xall"},     {nullptr, 9, 0, nullptr},
        {"Save All", 0, 512, "xsaveall"}, {"Up", 0, 517, "xdown"},
        {"Down", 0, 518, "xup"},
    };
    const QList<QAction*> actions = w.toolbar().actions();
    ASSERT_EQ(actions.size(), 11);
    ASSERT_EQ(toolbarEntries().size(), 11u);
    EXPECT_EQ(w.toolbar().toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(w.toolbar().iconSize(), QSize(32, 32));

    for (int i = 0; i < 11; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(i);
        QWidget* item = w.toolbar().widgetForAction(actions[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(toolbarEntries()[static_cast<size_t>(i)].command, e.command);
        if (e.caption == nullptr) {
            EXPECT_EQ(item->width(), e.gap);
            EXPECT_TRUE(actions[i]->text().isEmpty());
            continue;
        }
        auto* b = qobject_cast<QToolButton*>(item);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), e.caption);
        EXPECT_EQ(b->accessibleName(), e.caption);
        // Every button has a key, which is its accessible key binding, and the key runs the
        // button's own command.
        ASSERT_FALSE(b->shortcut().isEmpty());
        EXPECT_EQ(shortcutCommand(b->shortcut()[0].key(), b->shortcut()[0].keyboardModifiers()),
                  e.command);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->actionInterface()->keyBindingsForAction(
                      QAccessibleActionInterface::pressAction()),
                  QStringList{b->shortcut().toString()});
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(QString::fromLatin1(toolbarEntries()[static_cast<size_t>(i)].icon), e.icon);
        // The button draws the named icon.
        EXPECT_EQ(b->icon().pixmap(32).toImage(), resourceIcon(e.icon).pixmap(32).toImage());
        EXPECT_FALSE(b->icon().pixmap(32).isNull());
    }
    // "Up" shows the plus magnifier and "Down" the minus one: different pictures.
    EXPECT_NE(button("Up")->icon().pixmap(32).toImage(),
              button("Down")->icon().pixmap(32).toImage());
}

// With the large dialog font every button still fits the default 800-pixel client width:
// none is pushed into the toolbar's overflow menu.
TEST_F(MainWindowTest, AllToolbarButtonsFitTheDefaultWidth) {
    MainWindow& w = open();
    ASSERT_LE(w.width(), 800);
    EXPECT_LE(w.toolbar().sizeHint().width(), w.width());
    for (const char* caption :
         {"Exit", "All", "Save", "New", "Delete", "Show All", "Save All", "Up", "Down"}) {
        SCOPED_TRACE(caption);
        QToolButton* b = button(caption);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isVisible());
        EXPECT_LE(b->geometry().right(), w.toolbar().width());
        // The caption is not cut: the button is at least as wide as its text.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
    }
}

// In a window too narrow for the whole toolbar, the buttons that do not fit are offered by the
// overflow button at the toolbar's end: its menu lists them in order with their captions and
// icons, and choosing one runs its command. A wide window needs no overflow button.
TEST_F(MainWindowTest, TheOverflowButtonOffersTheHiddenButtons) {
    MainWindow& w = open();
    const std::vector<std::pair<const char*, int>> buttons = {
        {"Exit", 513},     {"All", 511},      {"Save", 505}, {"New", 506}, {"Delete", 507},
        {"Show All", 510}, {"Save All", 512}, {"Up", 517},   {"Down", 518}};
    // The toolbar's one tool button that is none of the nine.
    QToolButton* overflow = nullptr;
    for (QToolButton* b : w.toolbar().findChildren<QToolButton*>()) {
        if (std::none_of(buttons.begin(), buttons.end(),
                         [b](const auto& e) { return b->objectName() == e.first; })) {
            overflow = b;
        }
    }
    ASSERT_NE(overflow, nullptr);

    for (const int width : {480, 620, 720}) {
        SCOPED_TRACE(width);
        w.resize(width, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.toolbar().width() == width; }));
        QCoreApplication::processEvents();
        std::vector<QAction*> hidden;
        int command = 0;
        for (const auto& [caption, id] : buttons) {
            QToolButton* b = button(caption);
            ASSERT_NE(b, nullptr);
            if (!b->isVisible()) {
                hidden.push_back(b->defaultAction());
                command = id;
            }
        }
        ASSERT_FALSE(hidden.empty());
        EXPECT_TRUE(overflow->isVisible());
        EXPECT_LE(overflow->geometry().right(), w.toolbar().width());

        std::vector<QAction*> offered;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) {
                if (a->isVisible() && !a->isSeparator()) {
                    offered.push_back(a);
                }
            }
            ASSERT_FALSE(offered.empty());
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(offered.back()).center());
            if (menu->isVisible()) {
                menu->close();  // so a fault cannot leave the menu's loop running
            }
        });
        commands.clear();
        QTest::mouseClick(overflow, Qt::LeftButton);
        EXPECT_EQ(offered, hidden);
        for (QAction* a : offered) {
            EXPECT_FALSE(a->text().isEmpty());
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
        EXPECT_EQ(commands, std::vector<int>{command}) << "the last hidden button's command";
    }

    w.resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.toolbar().width() == 1000; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(overflow->isVisible());
    for (const auto& [caption, id] : buttons) {
        EXPECT_TRUE(button(caption)->isVisible()) << caption;
    }
}

// At start the search box holds the last term, selected, so typing replaces it.
TEST_F(MainWindowTest, StartsWithTheSearchTermSelected) {
    open();
    auto* edit = qobject_cast<QLineEdit*>(searchEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Texas");
    EXPECT_EQ(edit->selectedText(), "Texas");
    QTest::keyClicks(edit, "guinea");
    EXPECT_EQ(edit->text(), "guinea");
}

TEST_F(MainWindowTest, ToolbarButtonsRouteTheirCommands) {
    open();
    const std::pair<const char*, int> buttons[] = {
        {"Exit", 513},     {"All", 511},      {"Save", 505}, {"New", 506}, {"Delete", 507},
        {"Show All", 510}, {"Save All", 512}, {"Up", 517},   {"Down", 518}};
    for (const auto& [caption, id] : buttons) {
        SCOPED_TRACE(caption);
        commands.clear();
        QToolButton* b = button(caption);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(commands, std::vector<int>{id});
    }
    EXPECT_TRUE(window->isVisible());
}

// The toolbar takes no focus, so Delete still finds the contact list focused.
TEST_F(MainWindowTest, DeleteButtonActsOnTheFocusedListAndStatusShowsTheCommandsText) {
    MainWindow& w = open();
    swallowCommands = false;
    focus(&w.contactList());
    QTest::mouseClick(button("Delete"), Qt::LeftButton);

    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(readFile(dir / "crm.txt"), kRecord2);
    EXPECT_EQ(w.contactList().rowCount(), 1);
    EXPECT_EQ(w.statusLine().text(), "");
    EXPECT_EQ(focusedControl(), &w.contactList());

    QTest::keyClick(&w.contactList(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(w.statusLine().text(), "Mute is ON");
    EXPECT_EQ(w.state().mute, 1);
}

TEST_F(MainWindowTest, EveryShortcutReachesItsCommandFromEveryControl) {
    MainWindow& w = open();
    w.editor().setText("alpha beta\r\ngamma");
    const std::string editorText = w.editor().text();
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Key keys[] = {
        {Qt::Key_Delete, ctrl, 507},
        {Qt::Key_D, ctrl, 515},
        {Qt::Key_E, ctrl, 510},
        {Qt::Key_F, ctrl, 518},
        {Qt::Key_I, ctrl, 509},
        {Qt::Key_R, ctrl, 516},
        {Qt::Key_M, ctrl, 514},
        {Qt::Key_N, ctrl, 519},
        {Qt::Key_S, ctrl, 505},
        {Qt::Key_F, ctrlShift, 517},
        {Qt::Key_S, ctrlShift, 512},
        // The keys added for the toolbar commands the table leaves without one.
        {Qt::Key_N, ctrlShift, 506},
        {Qt::Key_A, ctrlShift, 511},
        {Qt::Key_Q, ctrl, 513},
    };
    QWidget* controls[] = {searchEdit(), &w.contactList(), &w.editor()};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        focus(control);
        for (const Key& k : keys) {
            SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
            commands.clear();
            QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
            EXPECT_EQ(commands, std::vector<int>{k.command});
        }
        // Shift added to a plain Ctrl shortcut is no shortcut.
        commands.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, ctrlShift);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, ctrlShift);
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(focusedControl(), control);
    }
    EXPECT_EQ(w.editor().text(), editorText);
}

TEST_F(MainWindowTest, TabMovesThroughSearchBoxListAndEditor) {
    MainWindow& w = open();
    focus(searchEdit());
    QWidget* expected[] = {&w.contactList(), &w.editor(), searchEdit()};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusedControl(), next) << next->objectName().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedControl(), &w.editor());
    EXPECT_EQ(w.editor().text(), kRecord1);  // no tab character typed
}

TEST_F(MainWindowTest, EnterInTheSearchBoxSearchesAndElsewhereNot) {
    MainWindow& w = open();
    swallowCommands = false;

    focus(&w.contactList());
    QTest::keyClick(&w.contactList(), Qt::Key_Return);
    EXPECT_EQ(w.contactList().rowCount(), 2);
    EXPECT_TRUE(tones.tones.empty());

    focus(searchEdit());
    window->searchBox().lineEdit()->setText("guinea");
    QTest::keyClick(searchEdit(), Qt::Key_Return);
    EXPECT_EQ(w.contactList().rowCount(), 1);
    EXPECT_EQ(w.contactList().rowPosition(0), 2);
    EXPECT_EQ(w.contactList().model()->headerData(0, Qt::Horizontal).toString(),
              "Matches: 1   \"guinea\"");
    EXPECT_EQ(w.editor().text(), kRecord2);
    EXPECT_EQ(readFile(dir / "searchterms.txt"), "guinea\r\nTexas\r\nPapua New Guinea");
    // The command's beep and one for each of the filter's select and focus changes.
    EXPECT_EQ(tones.tones.size(), 3u);
    EXPECT_EQ(selections, (std::vector<int>{0, 0}));
}

TEST_F(MainWindowTest, ChoosingAHistoryEntrySearchesAndSetsTheCaption) {
    MainWindow& w = open();
    focus(searchEdit());
    QListWidget* history = w.searchBox().historyList();
    QTest::mouseClick(history->viewport(), Qt::LeftButton, Qt::NoModifier,
                      history->visualItemRect(history->item(1)).center());

    EXPECT_EQ(w.windowTitle(), "SearchTerm = Papua New Guinea   14:05:09");
    EXPECT_EQ(w.contactList().rowCount(), 1);
    EXPECT_EQ(w.editor().text(), kRecord2);
    EXPECT_EQ(w.searchBox().editText(), "Papua New Guinea");
}

// A click on a history entry while the editor has the focus moves the focus to the search box,
// so the Enter that follows searches again instead of typing a line break into the record
// just loaded.
TEST_F(MainWindowTest, ClickingAHistoryEntryMovesTheFocusToTheSearchBox) {
    MainWindow& w = open();
    swallowCommands = false;
    focus(&w.editor());
    QListWidget* history = w.searchBox().historyList();
    QTest::mouseClick(history->viewport(), Qt::LeftButton, Qt::NoModifier,
                      history->visualItemRect(history->item(1)).center());
    ASSERT_EQ(w.editor().text(), kRecord2);
    EXPECT_TRUE(QTest::qWaitFor([this] { return searchEdit()->hasFocus(); }, 2000));

    tones.tones.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.editor().text(), kRecord2) << "no line break typed into the record";
    // Enter searched: the command's beep and one for each of the filter's select and focus
    // changes.
    EXPECT_EQ(tones.tones.size(), 3u);
    EXPECT_EQ(w.contactList().rowCount(), 1);
}

// The status line shows the last text a command gave it: pointing at the toolbar shows no tip
// and changes nothing there.
TEST_F(MainWindowTest, StatusLineKeepsTheLastTextWhilePointingAtTheToolbar) {
    MainWindow& w = open();
    ASSERT_EQ(w.statusLine().text(), "Records: 2");
    for (const char* caption :
         {"Exit", "All", "Save", "New", "Delete", "Show All", "Save All", "Up", "Down"}) {
        SCOPED_TRACE(caption);
        QToolButton* b = button(caption);
        ASSERT_NE(b, nullptr);
        QTest::mouseMove(b);
        QHelpEvent tip(QEvent::ToolTip, b->rect().center(), b->mapToGlobal(b->rect().center()));
        QCoreApplication::sendEvent(b, &tip);
        QCoreApplication::processEvents();
        EXPECT_FALSE(QToolTip::isVisible());
        EXPECT_EQ(w.statusLine().text(), "Records: 2");
    }
    EXPECT_TRUE(commands.empty());
}

// A link that nothing could open is named on the window's status line; an opened link leaves
// the status line alone.
TEST_F(MainWindowTest, ALinkThatCouldNotOpenIsNamedOnTheStatusLine) {
    MainWindow& w = open();
    ASSERT_EQ(w.statusLine().text(), "Records: 2");
    w.editor().setText("see https://example.com/x");
    std::vector<QUrl> asked;
    bool opens = true;
    w.editor().setUrlOpener([&](const QUrl& url) {
        asked.push_back(url);
        return opens;
    });
    const LinkNotice click{LinkMouse::LeftUp, 4, 25};
    emit w.editor().linkNotice(click);
    EXPECT_EQ(w.statusLine().text(), "Records: 2");

    opens = false;
    emit w.editor().linkNotice(click);
    EXPECT_EQ(w.statusLine().text(), "Could not open https://example.com/x");
    EXPECT_EQ(asked, std::vector<QUrl>(2, QUrl("https://example.com/x")));
    EXPECT_TRUE(commands.empty());
}

TEST_F(MainWindowTest, EscapeLeavesTheWindowOpen) {
    MainWindow& w = open();
    for (QWidget* control : {searchEdit(), static_cast<QWidget*>(&w.contactList()),
                             static_cast<QWidget*>(&w.editor())}) {
        focus(control);
        QTest::keyClick(control, Qt::Key_Escape);
        QCoreApplication::processEvents();  // a close would have been queued
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(listFolder(dir / "backup").empty());
    EXPECT_FALSE(fs::exists(settingsFile()));
}

TEST_F(MainWindowTest, CloseBoxWritesBackupAndSettings) {
    writeFile(settingsFile(), settingsText(30, 40, 900, 700, 0, 0, 2));
    open();
    closeBox();

    EXPECT_FALSE(window->isVisible());
    const std::vector<std::string> backups = listFolder(dir / "backup");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0], "crm_1_03-07-2024_14.05.09.txt");
    EXPECT_EQ(readFile(dir / "backup" / backups[0]), kTwoRecords);
    const std::string ini = readFile(settingsFile());
    EXPECT_TRUE(contains(ini, "CFN= 2")) << ini;
    EXPECT_TRUE(contains(ini, "BackupNumber= 1")) << ini;
    EXPECT_TRUE(tones.tones.empty());
    EXPECT_FALSE(exitCode.has_value());
}

TEST_F(MainWindowTest, ExitButtonBeepsThenWritesBackupAndSettings) {
    open();
    swallowCommands = false;
    QTest::mouseClick(button("Exit"), Qt::LeftButton);

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tones.tones, (std::vector<std::pair<int, int>>{kBeep}));
    EXPECT_EQ(listFolder(dir / "backup").size(), 1u);
    const std::string ini = readFile(settingsFile());
    EXPECT_TRUE(contains(ini, "[All]")) << ini;
    EXPECT_TRUE(contains(ini, "BackupNumber= 1")) << ini;

    // A second close does not write again.
    closeBox();
    EXPECT_EQ(listFolder(dir / "backup").size(), 1u);
}

// Ctrl+Q is the Exit button's key: one beep, the window closes, the backup and settings are
// written; Ctrl+Shift+N adds a contact as New does and Ctrl+Shift+A lists all as All does.
TEST_F(MainWindowTest, TheAddedKeysRunNewAllAndExit) {
    MainWindow& w = open();
    swallowCommands = false;
    focus(&w.contactList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.contactList().rowCount(), 3);
    EXPECT_EQ(w.statusLine().text(), "New Contact");
    EXPECT_EQ(w.state().cfn, 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(commands, (std::vector<int>{506, 511}));
    tones.tones.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(commands, (std::vector<int>{506, 511, 513}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tones.tones, (std::vector<std::pair<int, int>>{kBeep}));
    EXPECT_EQ(listFolder(dir / "backup").size(), 1u);
}

// A command that runs out of memory (a copy of a whole file or record) ends with error 7 from
// the window's procedure, and the window goes on taking commands.
TEST_F(MainWindowTest, ACommandOutOfMemoryIsReportedAndTheWindowGoesOn) {
    open();
    bool fail = true;
    window->setRoutingHooks({[&](int id) {
                                 commands.push_back(id);
                                 if (std::exchange(fail, false)) {
                                     throw std::bad_alloc();
                                 }
                                 return true;
                             },
                             {}});
    QTest::mouseClick(button("All"), Qt::LeftButton);
    EXPECT_EQ(errorReport.reports, std::vector<std::string>{runtimeErrorText(7, "DLGPROC")});
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(button("All"), Qt::LeftButton);
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(errorReport.reports.size(), 1u);
    EXPECT_FALSE(exitCode.has_value());
}

// The display's loss ends the program without a close event: the close sequence then writes
// the backup and the settings without any box (there is no display for one), a failure does not
// stop the settings, and a later close writes nothing more.
TEST_F(MainWindowTest, CloseSequenceWithoutReportsWritesOnceAndShowsNoBox) {
    open();
    fs::rename(dir / "backup", dir / "gone");
    writeFile(dir / "backup", "a file in the folder's place");
    window->writeOnClose(CloseReports::None);
    EXPECT_TRUE(errorReport.reports.empty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(contains(readFile(settingsFile()), "BackupNumber= 1"));

    fs::remove(dir / "backup");
    fs::rename(dir / "gone", dir / "backup");
    window->writeOnClose();
    closeBox();
    EXPECT_TRUE(listFolder(dir / "backup").empty());
    EXPECT_TRUE(contains(readFile(settingsFile()), "BackupNumber= 1"));
    EXPECT_TRUE(errorReport.reports.empty());
}

// A start removes the temporary files that writes killed part-way left beside crm.txt, in
// backup/ and beside the settings file, and nothing else.
TEST_F(MainWindowTest, StartRemovesTheLeftoversOfKilledWrites) {
    fs::create_directory(dir / "backup");
    const fs::path leftovers[] = {dir / ".crm.txt.tarnwick-Ab12Cd",
                                  dir / ".searchterms.txt.tarnwick-000000",
                                  dir / "backup" / ".crm_4_03-07-2024_14.05.09.txt.tarnwick-zzzzzz",
                                  dir / ".tarnwick.ini.tarnwick-xY9xY9"};
    for (const fs::path& file : leftovers) {
        writeFile(file, std::string(4096, 'x'));
    }
    writeFile(dir / ".crm.txt.mine", "kept");
    open();
    for (const fs::path& file : leftovers) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    EXPECT_EQ(readFile(dir / ".crm.txt.mine"), "kept");
    EXPECT_EQ(readFile(dir / "crm.txt"), kTwoRecords);
}

TEST_F(MainWindowTest, FindDialogSuspendsShortcutsAndClosesWithTheWindow) {
    MainWindow& w = open();
    swallowCommands = false;
    focus(&w.editor());
    bool sawDialog = false;
    std::vector<int> duringDialog;
    QTimer::singleShot(0, [&] {
        sawDialog = QTest::qWaitFor([] { return findDialogOpen(); }, 3000);
        const size_t before = commands.size();
        QTest::keyClick(&w.editor(), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(&w.editor(), Qt::Key_M, Qt::ControlModifier);
        duringDialog.assign(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end());
        closeBox();
    });
    // Returns when the find dialog has closed.
    QTest::keyClick(&w.editor(), Qt::Key_F, Qt::ControlModifier);

    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(duringDialog.empty());
    EXPECT_EQ(commands, std::vector<int>{518});
    EXPECT_FALSE(findDialogOpen());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(listFolder(dir / "backup").size(), 1u);
    EXPECT_TRUE(fs::exists(settingsFile()));
}

// A find dialog put out of sight while it is open comes back: activating the main window shows
// it restored and in front (the window keeps the keyboard), and a shortcut, which cannot fire
// then, brings it back active instead of reaching the focused control. The dialog is the main
// window's transient dialog.
TEST_F(MainWindowTest, AHiddenFindDialogComesBackOnActivationOrAShortcut) {
    MainWindow& w = open();
    swallowCommands = false;
    w.editor().setText("Ada Quell\r\nDallas");
    focus(&w.editor());
    bool checked = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return findDialogOpen(); }, 3000));
        QWidget* dialog = findDialogWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->transientParent(), w.windowHandle());
        const auto minimize = [dialog] {
            dialog->showMinimized();
            return QTest::qWaitFor([dialog] { return dialog->isMinimized(); }, 2000);
        };

        ASSERT_TRUE(minimize());
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isMinimized(); }, 2000));
        EXPECT_TRUE(dialog->isVisible());
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isActiveWindow()) << "activation alone leaves the keyboard in the window";

        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        for (const Key k :
             {Key{Qt::Key_S, Qt::ControlModifier}, Key{Qt::Key_Delete, Qt::ControlModifier},
              Key{Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier}}) {
            SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
            ASSERT_TRUE(minimize());
            QTest::keyClick(&w.editor(), k.key, k.modifiers);
            EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isMinimized(); }, 2000));
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog, 2000));
            EXPECT_EQ(findDialogWindow(), dialog) << "no second dialog";
        }
        EXPECT_EQ(w.editor().text(), "Ada Quell\r\nDallas") << "the editor saw no shortcut";
        checked = true;
        QTest::keyClick(dialog->findChild<QLineEdit*>(), Qt::Key_Escape);
    });
    // Returns when the find dialog has closed.
    QTest::keyClick(&w.editor(), Qt::Key_F, Qt::ControlModifier);

    EXPECT_TRUE(checked);
    EXPECT_EQ(commands, std::vector<int>{518}) << "no shortcut fired while the dialog was open";
    EXPECT_FALSE(findDialogOpen());
}

// The value of `key` in the settings text `ini` ("" when missing).
std::string iniValue(const std::string& ini, const std::string& key) {
    const size_t at = ini.find("\n" + key + "=");
    if (at == std::string::npos) {
        return "";
    }
    const size_t from = at + key.size() + 2;
    return ini.substr(from, ini.find_first_of("\r\n", from) - from);
}

// Enter in the find dialog stores the typed term and searches for it; Escape stores nothing.
// Either way the settings written at close hold the find term as it then is.
TEST_F(MainWindowTest, TheFindDialogsTermIsSavedAtClose) {
    struct Case {
        const char* name;
        Qt::Key key;
        const char* saved;
        TextRange selection;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, "tobin", {11, 16}},
        {"Escape", Qt::Key_Escape, "", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(settingsFile(), settingsText(30, 40, 900, 700));
        MainWindow& w = open();
        swallowCommands = false;
        w.editor().setText("Ada\r\nDallas\r\nTobin");
        focus(&w.editor());
        FindDialogAnswer answer([&c](QWidget& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setText("tobin");
            QTest::keyClick(edit, c.key);
        });
        QTest::keyClick(&w.editor(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(w.editor().selection().start, c.selection.start);
        EXPECT_EQ(w.editor().selection().end, c.selection.end);

        closeBox();
        EXPECT_EQ(iniValue(readFile(settingsFile()), "RESearchTerm"), c.saved);
        window.reset();
    }
}

TEST_F(MainWindowTest, BothShowFlagsOpenMinimized) {
    writeFile(settingsFile(), settingsText(30, 40, 700, 600, 1, 1));
    MainWindow& w = create();
    w.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }));
    EXPECT_FALSE(w.isMaximized());
    closeBox();
    const std::string ini = readFile(settingsFile());
    EXPECT_TRUE(contains(ini, "Minimized= 1")) << ini;
    EXPECT_TRUE(contains(ini, "Maximized= 0")) << ini;
    EXPECT_TRUE(contains(ini, "Width= 700\nHeight= 600") ||
                contains(ini, "Width= 700\r\nHeight= 600"))
        << ini;
}

TEST_F(MainWindowTest, MaximizedFlagOpensMaximizedAndKeepsTheRestoredSize) {
    writeFile(settingsFile(), settingsText(30, 40, 500, 450, 0, 1));
    MainWindow& w = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }));
    closeBox();
    const std::string ini = readFile(settingsFile());
    EXPECT_TRUE(contains(ini, "Maximized= 1")) << ini;
    EXPECT_TRUE(contains(ini, "Left= 30")) << ini;
    EXPECT_TRUE(contains(ini, "Width= 500")) << ini;
    EXPECT_TRUE(contains(ini, "Height= 450")) << ini;
}

// A window maximized and then minimized is saved as minimized, not maximized, with its
// restored size and place.
TEST_F(MainWindowTest, MaximizedThenMinimizedClosesMinimizedWithTheRestoredSize) {
    writeFile(settingsFile(), settingsText(30, 40, 500, 450));
    MainWindow& w = open();
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }));
    w.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }));
    closeBox();
    const std::string ini = readFile(settingsFile());
    for (const char* line :
         {"Left= 30", "Top= 40", "Width= 500", "Height= 450", "Minimized= 1", "Maximized= 0"}) {
        EXPECT_TRUE(contains(ini, line)) << line << "\n" << ini;
    }
}

// Opens and closes the window `runs` times, waiting each time until it has settled with its
// frame when `settle` is set; returns the settings file after each run.
class PlacementTest : public MainWindowTest {
protected:
    std::vector<std::string> cycle(int runs, bool settle) {
        std::vector<std::string> files;
        for (int i = 0; i < runs; ++i) {
            MainWindow& w = open();
            if (settle) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return w.placement().settled(); }, 20000));
                outer.push_back(w.frameGeometry());
            }
            closeBox();
            files.push_back(readFile(settingsFile()));
            window.reset();
        }
        return files;
    }
    std::vector<QRect> outer;
};

TEST_F(PlacementTest, SizeAndPlaceRoundTripWithoutDrift) {
    for (bool settle : {false, true}) {
        SCOPED_TRACE(settle ? "closed after settling" : "closed at once");
        outer.clear();
        writeFile(settingsFile(), settingsText(100, 120, 700, 600));
        for (const std::string& ini : cycle(3, settle)) {
            EXPECT_TRUE(contains(ini, "Left= 100")) << ini;
            EXPECT_TRUE(contains(ini, "Top= 120")) << ini;
            EXPECT_TRUE(contains(ini, "Width= 700")) << ini;
            EXPECT_TRUE(contains(ini, "Height= 600")) << ini;
        }
        for (const QRect& r : outer) {
            EXPECT_EQ(r, QRect(100, 120, 700, 600));
        }
    }
}

// A window the user moves and resizes right after it appears is saved where the user left it,
// and opens there next time.
TEST_F(PlacementTest, TheUsersLatestPlaceAndSizeAreSaved) {
    writeFile(settingsFile(), settingsText(100, 120, 700, 600));
    MainWindow& w = open();
    w.setGeometry(230, 160, 640, 480);  // as the window system reports the user's drag
    QCoreApplication::processEvents();
    const QRect users = w.frameGeometry();
    closeBox();
    const std::string ini = readFile(settingsFile());
    for (const std::string& line :
         {"Left= " + std::to_string(users.left()), "Top= " + std::to_string(users.top()),
          "Width= " + std::to_string(users.width()), "Height= " + std::to_string(users.height())}) {
        EXPECT_TRUE(contains(ini, line)) << line << "\n" << ini;
    }
    window.reset();

    MainWindow& again = open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.frameGeometry() == users; }, 5000))
        << again.frameGeometry().x() << "," << again.frameGeometry().y();
}

TEST_F(PlacementTest, FirstStartIsEightHundredSquareFrameIncluded) {
    const std::vector<std::string> files = cycle(2, true);
    for (const std::string& ini : files) {
        EXPECT_TRUE(contains(ini, "Width= 800")) << ini;
        EXPECT_TRUE(contains(ini, "Height= 800")) << ini;
    }
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0].size(), QSize(800, 800));
    EXPECT_EQ(outer[1], outer[0]);
}

// On a first start the outer window of the 800 x 800 client area is centred once its frame is
// known (2 pixels a side offscreen: 804 x 804 on the 1600 x 1000 screen), and then takes the
// 800 x 800 outer size without moving; that place is saved and the next start keeps it.
TEST_F(PlacementTest, TheFirstWindowIsCentredWithItsFrame) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1600, 1000));
    const std::vector<std::string> files = cycle(2, true);
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0], QRect(398, 98, 800, 800));
    EXPECT_EQ(outer[1], outer[0]);
    for (const std::string& ini : files) {
        EXPECT_TRUE(contains(ini, "Left= 398")) << ini;
        EXPECT_TRUE(contains(ini, "Top= 98")) << ini;
    }
}

// The settings file with the placement keys as they are written in it, the rest as saved.
std::string placementText(const std::string& left, const std::string& top, const std::string& width,
                          const std::string& height) {
    return "[All]\nLeft=" + left + "\nTop=" + top + "\nWidth=" + width + "\nHeight=" + height +
           "\nRESearchTerm=TWC\nMinimized= 0\nMaximized= 0\nCFN= 1\nMute= 0\nBackupNumber= 0\n";
}

// Opens the window from `ini`, waits for its outer geometry to be `outer` and closes it; returns
// the settings file then written.
class StoredPlacementTest : public MainWindowTest {
protected:
    std::string openAndClose(const std::string& ini, const QRect& outer) {
        writeFile(settingsFile(), ini);
        MainWindow& w = open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == outer; }, 5000))
            << "opened at " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
            << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        EXPECT_TRUE(w.isVisible());
        closeBox();
        window.reset();
        return readFile(settingsFile());
    }

    static void expectPlacement(const std::string& ini, const QRect& outer) {
        // As the settings write numbers: a space before a value that is not negative.
        const auto keyLine = [](const char* key, int n) {
            return std::string(key) + (n < 0 ? "=" : "= ") + std::to_string(n);
        };
        for (const std::string& line :
             {keyLine("Left", outer.left()), keyLine("Top", outer.top()),
              keyLine("Width", outer.width()), keyLine("Height", outer.height())}) {
            EXPECT_TRUE(contains(ini, line + "\n") || contains(ini, line + "\r\n")) << line << "\n"
                                                                                    << ini;
        }
    }
};

// A stored size too small to show the window (zero, negative, unreadable, a few pixels) opens
// it at the minimum size, which is then saved, so the next start is at that size too; sizes
// from the minimum up open and are saved exactly; the place stays as stored.
TEST_F(StoredPlacementTest, ATooSmallSizeOpensAtTheMinimum) {
    const std::string minW = std::to_string(kMinOuterWidth);
    const std::string minH = std::to_string(kMinOuterHeight);
    struct Case {
        std::string width;
        std::string height;
        QSize outer;
    };
    const Case cases[] = {
        {" 800", "abc", {800, kMinOuterHeight}},
        {"", " 700", {kMinOuterWidth, 700}},
        {" 0", " 0", {kMinOuterWidth, kMinOuterHeight}},
        {"-50", "-8", {kMinOuterWidth, kMinOuterHeight}},
        {" 10", " 1", {kMinOuterWidth, kMinOuterHeight}},
        {std::to_string(kMinOuterWidth - 1),
         std::to_string(kMinOuterHeight - 1),
         {kMinOuterWidth, kMinOuterHeight}},
        {" " + minW, " " + minH, {kMinOuterWidth, kMinOuterHeight}},
        {std::to_string(kMinOuterWidth + 1),
         std::to_string(kMinOuterHeight + 1),
         {kMinOuterWidth + 1, kMinOuterHeight + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Width=" + c.width + " Height=" + c.height);
        const QRect outer(QPoint(30, 40), c.outer);
        const std::string saved =
            openAndClose(placementText(" 30", " 40", c.width, c.height), outer);
        expectPlacement(saved, outer);
        expectPlacement(openAndClose(saved, outer), outer);
    }
}

// The window cannot be made smaller than the minimum a stored size is raised to, frame
// included, so whatever size the user leaves it at is saved and opens again exactly.
TEST_F(StoredPlacementTest, EverySizeTheUserCanMakeComesBackExactly) {
    const QSize minimum(kMinOuterWidth, kMinOuterHeight);
    struct Case {
        QSize asked;  // outer size the user drags the window to
        QSize outer;  // outer size it gets
    };
    const Case cases[] = {
        {{200, 150}, minimum},
        {{kMinOuterWidth - 30, 600}, {kMinOuterWidth, 600}},
        {{700, kMinOuterHeight - 30}, {700, kMinOuterHeight}},
        {minimum, minimum},
        {{913, 577}, {913, 577}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.width()) + "x" + std::to_string(c.asked.height()));
        writeFile(settingsFile(), settingsText(100, 120, 700, 600));
        MainWindow& w = open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.placement().settled(); }, 20000));
        const QMargins frame(w.geometry().left() - w.frameGeometry().left(),
                             w.geometry().top() - w.frameGeometry().top(),
                             w.frameGeometry().right() - w.geometry().right(),
                             w.frameGeometry().bottom() - w.geometry().bottom());
        EXPECT_EQ(w.minimumSize().grownBy(frame), minimum);
        // As the window system reports the user's drag of the frame.
        w.resize(c.asked.shrunkBy(frame));
        QCoreApplication::processEvents();
        ASSERT_EQ(w.frameGeometry().size(), c.outer);
        const QRect outer = w.frameGeometry();
        closeBox();
        window.reset();
        const std::string saved = readFile(settingsFile());
        expectPlacement(saved, outer);
        expectPlacement(openAndClose(saved, outer), outer);
    }
}

// A stored place that leaves the window wholly off every screen (a monitor that is gone) puts
// it centred on the primary screen's available area; a window at least partly on the screen
// stays exactly where it was stored. A window larger than the area is cut to it and fills it. The
// settings are read into the window's own placement while the window is hidden, as at start-up, so
// the window system moves nothing yet.
TEST_F(StoredPlacementTest, APlaceOffEveryScreenIsCentredOnThePrimaryScreen) {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1600, 1000));
    struct Case {
        const char* name;
        QPoint stored;
        bool kept;
    };
    // Centred; a window larger than the area keeps its top-left corner on it.
    const std::pair<QSize, QPoint> sizes[] = {{QSize(500, 450), QPoint(550, 275)},
                                              {QSize(1900, 1200), QPoint(0, 0)}};
    for (const auto& [size, centre] : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const Case cases[] = {
            {"far left", {-5000, area.top() + 40}, false},
            {"far right", {99999, area.top() + 40}, false},
            {"far above", {area.left() + 30, -5000}, false},
            {"far below", {area.left() + 30, 99999}, false},
            {"just beyond the left edge", {area.left() - size.width(), area.top() + 40}, false},
            {"just beyond the right edge", {area.right() + 1, area.top() + 40}, false},
            {"just above the top edge", {area.left() + 30, area.top() - size.height()}, false},
            {"just below the bottom edge", {area.left() + 30, area.bottom() + 1}, false},
            {"one column on the left edge",
             {area.left() - size.width() + 1, area.top() + 40},
             true},
            {"one column on the right edge", {area.right(), area.top() + 40}, true},
            {"one row on the top edge", {area.left() + 30, area.top() - size.height() + 1}, true},
            {"one row on the bottom edge", {area.left() + 30, area.bottom()}, true},
            {"partly above and left", {area.left() - 300, area.top() - 200}, true},
            {"inside", {area.left() + 30, area.top() + 40}, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            writeFile(settingsFile(),
                      placementText(std::to_string(c.stored.x()), std::to_string(c.stored.y()),
                                    std::to_string(size.width()), std::to_string(size.height())));
            MainWindow& w = create();
            test::FakeStatus status;
            RuntimeErrors errors(errorReport, [this](int code) { exitCode = code; });
            CoreContext ctx{boxes, status, errors, clock, dir.path(), dir / "tarnwick"};
            SETTINGS("get", w.state(), ctx, w.placement());

            const bool cut = !area.contains(QRect(area.topLeft(), size));
            const QRect outer = cut ? area : QRect(c.kept ? c.stored : centre, size);
            EXPECT_EQ(w.frameGeometry(), outer);
            const WindowRect r = w.placement().restoredRect();
            EXPECT_EQ(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)), outer);
            window.reset();
        }
    }
    EXPECT_TRUE(errorReport.reports.empty());
}

// The program started with a place off every screen shows its window centred and saves that
// place, so the next start is there too; a window partly beyond the screen's right and bottom
// edges opens and is saved as stored.
TEST_F(StoredPlacementTest, TheWindowOpensOnScreenAndSavesThatPlace) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1600, 1000));
    const QSize size(500, 450);
    const QRect centred(550, 275, 500, 450);
    for (const QPoint gone : {QPoint(-5000, 40), QPoint(99999, 99999)}) {
        SCOPED_TRACE(std::to_string(gone.x()) + "," + std::to_string(gone.y()));
        const std::string saved = openAndClose(
            placementText(std::to_string(gone.x()), std::to_string(gone.y()), " 500", " 450"),
            centred);
        expectPlacement(saved, centred);
        expectPlacement(openAndClose(saved, centred), centred);
    }
    const QRect partly(area.bottomRight() - QPoint(100, 80), size);
    const std::string saved = openAndClose(
        placementText(std::to_string(partly.left()), std::to_string(partly.top()), " 500", " 450"),
        partly);
    expectPlacement(saved, partly);
}

TEST_F(MainWindowTest, BackupFileInTheWayIsReportedAndStartUpGoesOn) {
    writeFile(dir / "backup", "not a folder");
    errorReport.answerCancel = true;  // the test's exit function records instead of ending
    MainWindow& w = open();

    ASSERT_EQ(errorReport.reports.size(), 1u);
    EXPECT_TRUE(contains(errorReport.reports[0], "Untrapped Error #75 (Path/file access error)"))
        << errorReport.reports[0];
    EXPECT_EQ(exitCode, 255);
    EXPECT_EQ(w.contactList().rowCount(), 2);
    EXPECT_EQ(w.editor().text(), kRecord1);
    EXPECT_TRUE(w.isVisible());
}

// Cancel in the runtime-error report ends the program at once with exit code 255: nothing after
// the failing step runs, so no history, settings or backup is written.
TEST_F(MainWindowTest, CancelInTheErrorReportExitsAtOnceWith255) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
    writeFile(dir / "backup", "not a folder");
    errorReport.answerCancel = true;
    EXPECT_EXIT(
        {
            MainWindow w(
                WindowServices{dir.path(), dir / "tarnwick", tones, boxes, errorReport, clock});
            w.start();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"backup", "crm.txt"}));
    EXPECT_EQ(readFile(dir / "crm.txt"), kTwoRecords);
}

}  // namespace
}  // namespace tw::ui
