/*
 * Tests the small search dialog and the commands that open it. GETRESEA shows the dialog and
 * leaves the typed term in the program state; FINDRE does the same and then searches the editor in
 * the state's find direction. Both block in an event loop of the dialog's own, so a test schedules
 * its actions on a timer that fires inside that loop, and those actions must end the dialog. There
 * is one dialog at a time, reached through free functions, so each fixture test closes whatever is
 * still open when it finishes.
 */
#include "ui/editor/find_dialog.h"

#include <gtest/gtest.h>

#include "ui/qt_print.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "settings/beep.h"
#include "support/fakes.h"

namespace tw::ui {
namespace {

// Finds the field by its object name, in whichever dialog is open at the moment of the call. Gives
// null when there is no dialog.
QLineEdit* findEdit() {
    QWidget* dlg = findDialogWindow();
    return dlg ? dlg->findChild<QLineEdit*>("findEdit") : nullptr;
}

QPushButton* button(const char* name) {
    QWidget* dlg = findDialogWindow();
    return dlg ? dlg->findChild<QPushButton*>(name) : nullptr;
}

// Runs `whileOpen` inside the find dialog's own event loop, then the call that opened it
// returns. A watchdog closes a dialog that the test failed to close, so a fault cannot hang.
class FindDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The positions in the tests below refer to this text: alpha at 0 to 5, beta at 6 to 10,
        // alpha again at 11 to 16.
        editor.setText("alpha beta alpha");
        editor.resize(400, 300);
    }
    // The dialog outlives a fixture, so one left open by a failed test would otherwise reach the
    // next test.
    void TearDown() override { closeFindDialog(); }

    // Calls `open` (GETRESEA or FINDRE) with `whileOpen` scheduled inside its loop.
    void runWithDialog(const std::function<void()>& open, std::function<void()> whileOpen) {
        // Declared before the timer's scope object, so it is still alive for as long as the
        // timer's lambda can run.
        bool ran = false;
        QObject scope;  // drops the timer below if the dialog never ran a loop
        // A zero timer fires only once an event loop runs. open() blocks in the dialog's loop, so
        // the lambda runs there, with the dialog already up.
        QTimer::singleShot(0, &scope, [&ran, whileOpen] {
            ran = true;
            // A failed ASSERT leaves only this lambda, not the test. The remaining checks after
            // open() still run.
            ASSERT_TRUE(findDialogOpen());
            whileOpen();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { closeFindDialog(); });
        watchdog.start(10000);
        open();
        EXPECT_TRUE(ran);
        // A single-shot timer turns inactive once it has fired, so an active one means the test
        // ended the dialog itself within ten seconds.
        EXPECT_TRUE(watchdog.isActive()) << "the dialog had to be closed by the watchdog";
        EXPECT_FALSE(findDialogOpen());
    }

    // The lambda only needs to end the dialog: the search that follows runs inside FINDRE, before
    // this returns.
    void findre(std::function<void()> whileOpen) {
        runWithDialog([this] { FINDRE(state, editor, tones); }, std::move(whileOpen));
    }

    // After a second find command: `first` is still the one dialog shown, in front and active,
    // and the command searched nothing.
    void expectOnlyDialogInFront(QWidget* first) {
        EXPECT_EQ(findDialogWindow(), first) << "still the same, single dialog";
        EXPECT_TRUE(first->isVisible());
        // Activation arrives through the event loop, so it is waited for rather than read once.
        EXPECT_TRUE(QTest::qWaitForWindowActive(first, 2000)) << "brought to the front";
        int dialogs = 0;
        // Counts by title among the visible top-level windows, which would also catch a second
        // dialog that findDialogWindow() does not report.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            dialogs += w->isVisible() && w->windowTitle() == "Search RE";
        }
        EXPECT_EQ(dialogs, 1);
        // The find term is empty while the dialog is open, and searching for an empty term sounds
        // the tone. An empty list therefore shows that no search took place.
        EXPECT_TRUE(tones.tones.empty()) << "the second command searched nothing";
    }

    ProgramState state;
    EditorWidget editor;
    test::FakeTones tones;
};

// Checks run while the dialog is open, since its window is what they look at. GETRESEA is used so
// that no search follows.
TEST_F(FindDialogTest, LooksAsSpecified) {
    state.findTerm = u"old term";
    runWithDialog([this] { GETRESEA(state); },
                  [this] {
                      QWidget* dlg = findDialogWindow();
                      ASSERT_NE(dlg, nullptr);
                      EXPECT_TRUE(dlg->isWindow());
                      EXPECT_EQ(dlg->parentWidget(), nullptr);
                      EXPECT_TRUE(dlg->isVisible());
                      EXPECT_EQ(dlg->windowTitle(), "Search RE");
                      // The window draws the named resource icon.
                      const QImage icon = dlg->windowIcon().pixmap(32).toImage();
                      EXPECT_EQ(icon, QIcon(":/icons/xsearch.svg").pixmap(32).toImage());
                      // Two null images compare equal, so the comparison above would also pass if
                      // the icon resource failed to load.
                      EXPECT_FALSE(icon.isNull());
                      EXPECT_EQ(dlg->size(), QSize(200, 80));
                      // Equal minimum and maximum sizes keep the user from resizing the window.
                      EXPECT_EQ(dlg->minimumSize(), QSize(200, 80));
                      EXPECT_EQ(dlg->maximumSize(), QSize(200, 80));
                      const Qt::WindowFlags flags = dlg->windowFlags();
                      EXPECT_EQ(dlg->windowType(), Qt::Dialog);
                      // Only the hints asked for: caption, system menu, close box.
                      EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
                      EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
                      EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
                      EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
                      EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
                      EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
                      EXPECT_EQ(dlg->font().family(), "Arial Black");
                      EXPECT_EQ(dlg->font().pointSize(), 16);
                      EXPECT_EQ(dlg->font().weight(), QFont::Bold);
                      // No modal widget means the other windows still take input.
                      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

                      // Centred on the available area, 800 x 800 at (0, 0) here.
                      const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
                      // The expected position depends on this screen: (800 - 200) / 2 = 300 across
                      // and (800 - 80) / 2 = 360 down. Another screen size stops the test here
                      // instead of giving a puzzling mismatch.
                      ASSERT_EQ(area, QRect(0, 0, 800, 800));
                      EXPECT_EQ(dlg->geometry().topLeft(), QPoint(300, 360));

                      QLineEdit* edit = findEdit();
                      ASSERT_NE(edit, nullptr);
                      EXPECT_EQ(edit->text(), "old term");
                      EXPECT_EQ(edit->geometry(), QRect(20, 10, 160, 30));
                      QPushButton* ok = button("okButton");
                      QPushButton* cancel = button("cancelButton");
                      ASSERT_NE(ok, nullptr);
                      ASSERT_NE(cancel, nullptr);
                      EXPECT_EQ(ok->text(), "Ok");
                      EXPECT_EQ(ok->geometry(), QRect(20, 50, 50, 25));
                      EXPECT_EQ(cancel->text(), "Cancel");
                      EXPECT_EQ(cancel->geometry(), QRect(90, 50, 90, 25));
                      // Neither button may be one that Qt presses by itself for Enter. What Enter
                      // does is set out by the EndCase rows further down.
                      for (QPushButton* b : {ok, cancel}) {
                          EXPECT_FALSE(b->isDefault());
                          EXPECT_FALSE(b->autoDefault());
                          EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus);
                      }
                      EXPECT_TRUE(edit->focusPolicy() & Qt::TabFocus);
                      // Tab goes from the edit box to Ok and then to Cancel.
                      EXPECT_EQ(edit->nextInFocusChain(), ok);
                      EXPECT_EQ(ok->nextInFocusChain(), cancel);

                      // The find term is empty while the dialog is open.
                      EXPECT_TRUE(state.findTerm.empty());
                      // Ends the dialog's loop. If an ASSERT above returns early this is not
                      // reached, and the watchdog closes the dialog.
                      QTest::keyClick(edit, Qt::Key_Escape);
                  });
    // Escape does not bring "old term" back.
    EXPECT_TRUE(state.findTerm.empty());
}

// How the dialog is ended, and whether the edit text becomes the find term.
struct EndCase {
    const char* name;
    // Runs inside the dialog's loop and must end the dialog.
    std::function<void()> end;
    // True if the typed text becomes the find term, false if the term is left empty.
    bool stores;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the dialog fixture with a parameter, so each way of ending the dialog gets a fresh state
// and editor.
class FindDialogEnds : public FindDialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FindDialogEnds, StoresTheTypedTermOnlyForEnterAndOk) {
    state.findTerm = u"TWC";
    runWithDialog([this] { GETRESEA(state); },
                  [this] {
                      QLineEdit* edit = findEdit();
                      ASSERT_NE(edit, nullptr);
                      edit->setFocus();
                      // The box opens with the current find term in it, so without this the typed
                      // text would join "TWC".
                      edit->clear();
                      QTest::keyClicks(edit, "beta");
                      GetParam().end();
                  });
    // The starting term "TWC" survives in neither case: the result is the typed text or nothing.
    EXPECT_EQ(state.findTerm, GetParam().stores ? u"beta" : u"");
}

// The lambdas look up the widgets when they run, because no dialog exists yet when these values
// are built. Enter stores the term from the edit box or the dialog, but on a focused Cancel it
// cancels: the focused button comes first.
INSTANTIATE_TEST_SUITE_P(
    Ways, FindDialogEnds,
    ::testing::Values(
        EndCase{"EnterInTheEditBox", [] { QTest::keyClick(findEdit(), Qt::Key_Return); }, true},
        EndCase{"KeypadEnter", [] { QTest::keyClick(findEdit(), Qt::Key_Enter); }, true},
        EndCase{"EnterOnTheDialog", [] { QTest::keyClick(findDialogWindow(), Qt::Key_Return); },
                true},
        EndCase{"OkButton", [] { QTest::mouseClick(button("okButton"), Qt::LeftButton); }, true},
        EndCase{"EnterOnFocusedOk",
                [] {
                    button("okButton")->setFocus();
                    QTest::keyClick(button("okButton"), Qt::Key_Return);
                },
                true},
        EndCase{"Escape", [] { QTest::keyClick(findEdit(), Qt::Key_Escape); }, false},
        EndCase{"CancelButton", [] { QTest::mouseClick(button("cancelButton"), Qt::LeftButton); },
                false},
        EndCase{"EnterOnFocusedCancel",
                [] {
                    button("cancelButton")->setFocus();
                    QTest::keyClick(button("cancelButton"), Qt::Key_Return);
                },
                false},
        EndCase{"SpaceOnFocusedCancel",
                [] {
                    button("cancelButton")->setFocus();
                    QTest::keyClick(button("cancelButton"), Qt::Key_Space);
                },
                false},
        EndCase{"CloseBox", [] { findDialogWindow()->close(); }, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(FindDialogTest, EnterSearchesForTheNewTermInTheFindDirection) {
    // The direction has the same values as SEARCHTE's argument: 1 searches down, 0 up.
    state.findDirection = 1;
    findre([] {
        findEdit()->setText("BETA");
        QTest::keyClick(findEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(state.findTerm, u"BETA");
    EXPECT_EQ(editor.selection().start, 6);
    EXPECT_EQ(editor.selection().end, 10);
    EXPECT_TRUE(tones.tones.empty());

    state.findDirection = 0;
    // Position 16 is the end of the text, so the search up meets the alpha at 11 before the one at
    // 0.
    editor.select({16, 16});
    findre([] {
        findEdit()->setText("alpha");
        QTest::keyClick(findEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(editor.selection().start, 11) << "up from the end finds the last alpha";
}

// FINDRE searches even after a cancel, with the emptied term. That search finds nothing, sounds
// the tone in spite of mute and leaves the selection where it was.
TEST_F(FindDialogTest, EscapeEmptiesTheTermAndTheEmptySearchBeepsEvenWhenMuted) {
    state.findTerm = u"alpha";
    state.mute = 1;
    editor.select({0, 0});
    findre([] { QTest::keyClick(findEdit(), Qt::Key_Escape); });
    EXPECT_TRUE(state.findTerm.empty());
    ASSERT_EQ(tones.tones.size(), 1u);
    EXPECT_EQ(tones.tones[0], std::make_pair(kNotFoundHz, kNotFoundMs));
    EXPECT_EQ(editor.selection().start, 0);
    EXPECT_EQ(editor.selection().end, 0);
}

TEST_F(FindDialogTest, ALongTermIsCutTo99Characters) {
    // The 99 characters kept are 16 times "alpha " and then "alp". The search down from the caret
    // at 0 starts at 1, so the repeat at 6 is the first match, and it ends at 6 + 99 = 105.
    const QString typed = QString("alpha ").repeated(25);  // 150 characters
    editor.setText(typed.toStdString());
    findre([typed] {
        findEdit()->setText(typed);
        QTest::keyClick(findEdit(), Qt::Key_Return);
    });
    ASSERT_EQ(state.findTerm.size(), 99u);
    EXPECT_EQ(QString::fromStdU16String(state.findTerm), typed.left(99));
    // Searched for as its first 99 characters: found from position 1 on, one "alpha " later.
    EXPECT_EQ(editor.selection().start, 6);
    EXPECT_EQ(editor.selection().end, 105);
}

// The limit counts UTF-16 units, and half a surrogate pair is not a character. After 98 units a
// pair would need units 99 and 100, so the result has 98; after 97 it fits exactly and the result
// has 99.
TEST(FindTermFromEdit, CutsTo99UnitsWithoutSplittingAPair) {
    EXPECT_EQ(findTermFromEdit("short"), u"short");
    EXPECT_EQ(findTermFromEdit(QString(99, u'x')).size(), 99u);
    EXPECT_EQ(findTermFromEdit(QString(120, u'x')).size(), 99u);
    // A pair whose high half would be the 99th unit is left out whole.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const QString text = QString(98, u'x') + pair + "tail";
    EXPECT_EQ(findTermFromEdit(text), QString(98, u'x').toStdU16String());
    const QString fits = QString(97, u'x') + pair + "tail";
    EXPECT_EQ(findTermFromEdit(fits), (QString(97, u'x') + pair).toStdU16String());
}

// Calls the search directly, without a dialog, for a term that the text lacks. SEARCHTE is not
// handed the program state, so the mute setting does not reach it.
TEST_F(FindDialogTest, FindNextWithMuteSetStillBeeps) {
    state.mute = 1;
    state.findTerm = u"gamma";
    const std::u16string term = state.findTerm;
    SEARCHTE(term, 1, editor, tones);
    ASSERT_EQ(tones.tones.size(), 1u);
    EXPECT_EQ(tones.tones[0], std::make_pair(kNotFoundHz, kNotFoundMs));
}

TEST_F(FindDialogTest, ASecondFindreRaisesTheOpenDialogAndReturns) {
    state.findTerm = u"beta";
    QWidget other;  // another window takes the activation meanwhile
    other.show();
    findre([this, &other] {
        QWidget* first = findDialogWindow();
        // Takes the activation away from the dialog first; otherwise the check that it was brought
        // to the front would prove nothing.
        other.activateWindow();
        QApplication::processEvents();
        // This call is nested inside the loop of the first FINDRE. Were it to wait for the dialog,
        // the key press below that ends it would not be reached.
        FINDRE(state, editor, tones);  // returns at once: it does not wait for the dialog
        expectOnlyDialogInFront(first);
        // The box still holds "beta" from the opening, so Enter stores it and the outer FINDRE
        // finds it at 6.
        QTest::keyClick(findEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(editor.selection().start, 6);
}

// The main window's shortcuts are off while the dialog is open, so a minimized dialog must come
// back: the next find command restores it, in front and active, and opens no second one.
TEST_F(FindDialogTest, ASecondFindreRestoresAMinimizedDialog) {
    state.findTerm = u"beta";
    findre([this] {
        QWidget* first = findDialogWindow();
        first->showMinimized();
        // The window state changes through events, so the test waits until the dialog really is
        // minimized before it asks for the restore.
        ASSERT_TRUE(QTest::qWaitFor([first] { return first->isMinimized(); }, 2000));

        FINDRE(state, editor, tones);
        EXPECT_TRUE(QTest::qWaitFor([first] { return !first->isMinimized(); }, 2000));
        expectOnlyDialogInFront(first);
        QTest::keyClick(findEdit(), Qt::Key_Return);
    });
    // The term went into the box when the dialog opened, and the second command left it there.
    EXPECT_EQ(state.findTerm, u"beta");
    EXPECT_EQ(editor.selection().start, 6);
}

TEST_F(FindDialogTest, TheMainWindowStaysUsableWhileTheDialogIsOpen) {
    QWidget mainWindow;
    auto* save = new QPushButton("Save", &mainWindow);
    int saves = 0;
    QObject::connect(save, &QPushButton::clicked, [&saves] { ++saves; });
    mainWindow.show();
    findre([&] {
        EXPECT_TRUE(mainWindow.isEnabled());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The click reaches the button while the dialog's loop is running, which a modal dialog
        // would block.
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_EQ(saves, 1);
        QTest::keyClick(findEdit(), Qt::Key_Escape);
    });
}

// Closing from code discards the typed text as Escape does, but it also drops the search. After
// Escape the empty term would have sounded a tone.
TEST_F(FindDialogTest, CloseFindDialogUnwindsWithoutSearching) {
    state.findTerm = u"alpha";
    editor.select({0, 0});
    bool afterClose = false;
    findre([&afterClose] {
        findEdit()->setText("beta");
        closeFindDialog();
        // closeFindDialog() returns to its caller inside the dialog's loop, and FINDRE unwinds
        // only after this lambda is done.
        afterClose = true;
        // Accepts either a dialog that is gone or one that is merely hidden, since the loop has
        // not unwound yet.
        EXPECT_FALSE(findDialogWindow() != nullptr && findDialogWindow()->isVisible());
    });
    EXPECT_TRUE(afterClose);
    EXPECT_TRUE(state.findTerm.empty()) << "ended as Cancel";
    EXPECT_TRUE(tones.tones.empty()) << "no search after the program closed the dialog";
    EXPECT_EQ(editor.selection().start, 0);

    // The next find works normally again.
    findre([] {
        findEdit()->setText("beta");
        QTest::keyClick(findEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(editor.selection().start, 6);
}

// A main window that closes an open find dialog before it closes, as the program's does.
class ClosingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        // Must come before the window closes, so that the FINDRE waiting in the dialog's loop can
        // return.
        closeFindDialog();
        event->accept();
    }
};

TEST_F(FindDialogTest, ClosingTheMainWindowDuringAFindEndsTheProgramNormally) {
    ClosingWindow mainWindow;
    mainWindow.show();
    bool findReturned = false;
    // Two nested timers set up the order. The outer one runs in the application's loop and calls
    // FINDRE; the inner one, queued just before, fires in the dialog's loop and closes the main
    // window from there.
    QTimer::singleShot(0, &mainWindow, [&] {
        QTimer::singleShot(0, &mainWindow, [&] {
            ASSERT_TRUE(findDialogOpen());
            mainWindow.close();  // the close box while the find dialog is open
        });
        FINDRE(state, editor, tones);
        // Reached only if FINDRE returns after the close, so the flag shows that the inner loop
        // did unwind.
        findReturned = true;
    });
    QTimer watchdog;  // stopped with the test, so it cannot end a later test's loop
    watchdog.setSingleShot(true);
    // Unlike the fixture's watchdog, this one ends the whole application, with code 1, so a hang
    // can be told from the normal end with 0.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(10000);

    const int code = QApplication::exec();

    EXPECT_EQ(code, 0) << "ended by closing the last window, not by the watchdog";
    EXPECT_TRUE(findReturned);
    EXPECT_FALSE(findDialogOpen());
    EXPECT_TRUE(tones.tones.empty());
}

// Needs no fixture: closing must be harmless when nothing is open, as TearDown relies on after a
// test that has already ended its dialog.
TEST(FindDialogClosed, CloseWithNoDialogDoesNothing) {
    EXPECT_FALSE(findDialogOpen());
    closeFindDialog();
    EXPECT_FALSE(findDialogOpen());
    EXPECT_EQ(findDialogWindow(), nullptr);
}

}  // namespace
}  // namespace tw::ui
