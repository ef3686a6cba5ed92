// Every character kept, through the real main window: text typed into the editor, saved,
// found by the search box and shown again after a restart, in a UTF-8 crm.txt; a Windows-1252
// crm.txt from the Windows program saved back byte for byte, and asked about before it would
// have to hold a character it cannot; a crm.txt of LF line breaks listed by its titles and
// written with LF, while every other file keeps CR LF.

#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "common/text_encoding.h"
#include "store/contact_store.h"
#include "ui/editor/editor_widget.h"
#include "ui/ui_test_support.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/main_window.h"
#include "ui/window/search_box_widget.h"
#include "ui/window/status_line.h"

namespace tw::ui {
namespace {

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtTestApplication("test_encodings_window"));

// A file from the Windows program: "Zürich" and "Köhler" in Windows-1252.
constexpr const char* kWindows1252File = "Z\xFCrich\r\none\r\n++++\r\nK\xF6hler\r\ntwo";

class EncodingsWindowTest : public WindowFixture {
protected:
    void open(const std::string& crm) {
        writeFile(dir / "crm.txt", crm);
        WindowFixture::open();
    }

    EditorWidget& editor() const { return window->editor(); }
    ContactListView& list() const { return window->contactList(); }
    std::string status() const { return window->statusLine().text().toStdString(); }
    std::vector<int> positions() const {
        std::vector<int> out;
        for (int i = 0; i < list().rowCount(); ++i) {
            out.push_back(list().rowPosition(i));
        }
        return out;
    }

    // Types `text` into the focused widget as a keyboard or an input method does: one key
    // event per character, carrying its text (a character beyond the BMP as its pair).
    static void type(QWidget* w, const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString one = text.mid(i, n);
            i += n - 1;
            if (one == QStringLiteral("\n")) {
                QTest::keyClick(w, Qt::Key_Return);
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }

    // Replaces the record shown in the editor with `text`, typed, and saves it with Ctrl+S.
    void typeAndSave(const QString& text) {
        QWidget* ed = editorKeys(editor());
        focus(&editor());
        QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(ed, Qt::Key_Delete);
        type(ed, text);
        QTest::keyClick(ed, Qt::Key_S, Qt::ControlModifier);
    }

    void clickRow(int row) {
        const QRect r = list().visualRect(list().model()->index(row, 0));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, r.center());
    }

    void search(const QString& term) {
        QLineEdit* edit = window->searchBox().lineEdit();
        focus(edit);
        edit->selectAll();
        type(edit, term);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

TEST_F(EncodingsWindowTest, NamesInAnyScriptAreSavedFoundAndShownAgainAfterARestart) {
    open("A\r\n++++\r\nB\r\n++++\r\nC");
    const QString names[] = {QString::fromUtf8("\u0141ucja D\u0105browska"),
                             QString::fromUtf8("\u0410\u043B\u0435\u043A\u0441\u0435\u0439 "
                                               "\u041F\u0435\u0442\u0440\u043E\u0432"),
                             QString::fromUtf8("\u738B\u82B3 \U0001F600")};
    for (int i = 0; i < 3; ++i) {
        clickRow(i);
        typeAndSave(names[i]);
        EXPECT_EQ(status(), names[i].toStdString() + " saved");
    }
    const std::string expected = names[0].toStdString() + "\r\n++++\r\n" + names[1].toStdString() +
                                 "\r\n++++\r\n" + names[2].toStdString();
    EXPECT_EQ(readFile(dir / "crm.txt"), expected);
    EXPECT_TRUE(isValidUtf8(readFile(dir / "crm.txt")));
    EXPECT_TRUE(boxes.shown.empty()) << "no question for a file that holds no Windows-1252";

    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart == 0 ? "before the restart" : "after the restart");
        const struct {
            const char* term;
            std::vector<int> rows;
        } searches[] = {{"\u0142ucja", {1}},
                        {"\u0430\u043B\u0435\u043A\u0441\u0435\u0439", {2}},
                        {"\u738B", {3}},
                        {"D\u0104BROWSKA", {1}},
                        {"\U0001F600", {3}}};
        for (const auto& s : searches) {
            search(QString::fromUtf8(s.term));
            EXPECT_EQ(positions(), s.rows) << s.term;
        }
        EXPECT_EQ(editor().text(), names[2].toStdString());  // the last search's match
        closeBox();
        window.reset();
        open(readFile(dir / "crm.txt"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list().model()->index(i, 0).data().toString(), names[i]);
        }
    }
    EXPECT_EQ(readFile(dir / "crm.txt"), expected);
}

TEST_F(EncodingsWindowTest, AWindows1252FileIsSavedBackByteForByte) {
    open(kWindows1252File);
    EXPECT_EQ(list().model()->index(0, 0).data().toString(), QString::fromUtf8("Z\u00FCrich"));
    focus(&editor());
    QTest::keyClick(editorKeys(editor()), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(status(), "Z\u00FCrich saved");
    EXPECT_EQ(readFile(dir / "crm.txt"), kWindows1252File);
    // Windows-1252 text typed stays Windows-1252.
    typeAndSave(QString::fromUtf8("K\u00F6hler \u20AC"));
    EXPECT_EQ(readFile(dir / "crm.txt"), "K\xF6hler \x80\r\n++++\r\nK\xF6hler\r\ntwo");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(EncodingsWindowTest, TypingWhatWindows1252CannotHoldAsksOnceAndYesStoresUtf8) {
    open(kWindows1252File);
    boxes.answers = {BoxAnswer::Yes};
    const QString typed = QString::fromUtf8("\u0141ucja\n\u738B\u82B3 \U0001F600");
    typeAndSave(typed);

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (test::ShownBox{"crm.txt is stored in the Windows-1252 code page, which cannot hold "
                              "some of the characters typed. Store crm.txt as UTF-8 from now on?",
                              "", BoxButtons::YesNo, BoxIcon::Question}));
    EXPECT_EQ(readFile(dir / "crm.txt"),
              "\u0141ucja\r\n\u738B\u82B3 \U0001F600\r\n++++\r\nK\u00F6hler\r\ntwo");
    EXPECT_EQ(status(), "\u0141ucja saved");
    search(QString::fromUtf8("\u0142UCJA"));
    EXPECT_EQ(positions(), std::vector<int>{1});
}

TEST_F(EncodingsWindowTest, NoToTheQuestionWritesNothingAndKeepsTheTypedText) {
    open(kWindows1252File);
    boxes.answers = {BoxAnswer::No};
    const QString typed = QString::fromUtf8("Z\u00FCrich \u0141\u00F3d\u017A");
    typeAndSave(typed);

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(readFile(dir / "crm.txt"), kWindows1252File);
    EXPECT_EQ(editor().text(), typed.toStdString());
    EXPECT_EQ(status(), std::string(kKeptWindows1252Status));
    EXPECT_EQ(list().model()->index(0, 0).data().toString(), QString::fromUtf8("Z\u00FCrich"));

    // Once per run: the next such save writes nothing either, without a second question.
    QTest::keyClick(editorKeys(editor()), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(readFile(dir / "crm.txt"), kWindows1252File);
    EXPECT_EQ(editor().text(), typed.toStdString());
}

// The file a Linux editor writes: LF line breaks, and one after the last line.
constexpr const char* kLfFile =
    "Karl Linux\nwritten with vim\nline3\n++++\nSecond Person\nmore notes\n";

TEST_F(EncodingsWindowTest, AnLfFileIsListedByItsTitlesAndSavedWithLf) {
    open(kLfFile);
    ASSERT_EQ(list().rowCount(), 2);
    EXPECT_EQ(list().model()->index(0, 0).data().toString(), QStringLiteral("Karl Linux"));
    EXPECT_EQ(list().model()->index(1, 0).data().toString(), QStringLiteral("Second Person"));
    EXPECT_EQ(editor().text(LineEnds::Lf), "Karl Linux\nwritten with vim\nline3");

    // Record 1 saved unchanged: LF throughout (the records lose the break after the last line,
    // as every load trims them).
    focus(&editor());
    QTest::keyClick(editorKeys(editor()), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(status(), "Karl Linux saved");
    EXPECT_EQ(readFile(dir / "crm.txt"),
              "Karl Linux\nwritten with vim\nline3\n++++\nSecond Person\nmore notes");
}

// Each file through the window: the list's titles, a save of record 1 unchanged and edited, Save
// All after Show All, and at the close the exit backup and the kept unsaved text.
TEST_F(EncodingsWindowTest, EachFileKeepsItsLineEndsThroughEveryWrite) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<const char*> titles;
        std::string unchanged;  // crm.txt after record 1 is saved unchanged
        std::string edited;     // after "Edited", Return, "note" is saved as record 1
        std::string savedAll;   // after Show All and Save All (the exit backup holds the same)
        std::string unsaved;    // the kept text, Return and "more" typed at its end
    };
    const Case cases[] = {
        {"CR LF",
         "Ada Quell\r\nDallas\r\n++++\r\nTobin\r\nPapua",
         {"Ada Quell", "Tobin"},
         "Ada Quell\r\nDallas\r\n++++\r\nTobin\r\nPapua",
         "Edited\r\nnote\r\n++++\r\nTobin\r\nPapua",
         "Edited\r\nnote\r\n++++\r\nTobin\r\nPapua",
         "Edited\r\nnote\r\n++++\r\nTobin\r\nPapua\r\nmore"},
        {"LF",
         kLfFile,
         {"Karl Linux", "Second Person"},
         "Karl Linux\nwritten with vim\nline3\n++++\nSecond Person\nmore notes",
         "Edited\nnote\n++++\nSecond Person\nmore notes",
         "Edited\nnote\n++++\nSecond Person\nmore notes",
         "Edited\nnote\n++++\nSecond Person\nmore notes\nmore"},
        {"mixed",
         "Mixed\nlf\r\ncrlf\r\n++++\r\nOther\nend",
         {"Mixed", "Other"},
         "Mixed\r\nlf\r\ncrlf\r\n++++\r\nOther\nend",
         "Edited\r\nnote\r\n++++\r\nOther\nend",
         "Edited\r\nnote\r\n++++\r\nOther\r\nend",
         "Edited\r\nnote\r\n++++\r\nOther\r\nend\r\nmore"},
        {"no line break",
         "Solo ++++ Other",
         {"Solo", "Other"},
         "Solo\r\n++++\r\nOther",
         "Edited\r\nnote\r\n++++\r\nOther",
         "Edited\r\nnote\r\n++++\r\nOther",
         "Edited\r\nnote\r\n++++\r\nOther\r\nmore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "backup");
        std::filesystem::remove(settingsFile());  // each case's backup is number 1
        open(c.file);
        ASSERT_EQ(list().rowCount(), static_cast<int>(c.titles.size()));
        for (int i = 0; i < list().rowCount(); ++i) {
            EXPECT_EQ(list().model()->index(i, 0).data().toString(),
                      QString::fromUtf8(c.titles[static_cast<size_t>(i)]));
        }
        focus(&editor());
        QTest::keyClick(editorKeys(editor()), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(readFile(dir / "crm.txt"), c.unchanged);
        typeAndSave(QStringLiteral("Edited\nnote"));
        EXPECT_EQ(readFile(dir / "crm.txt"), c.edited);
        EXPECT_EQ(list().model()->index(0, 0).data().toString(), QStringLiteral("Edited"));

        QTest::mouseClick(button("Show All"), Qt::LeftButton);
        boxes.answers = {BoxAnswer::Yes};
        QTest::mouseClick(button("Save All"), Qt::LeftButton);
        EXPECT_EQ(readFile(dir / "crm.txt"), c.savedAll);

        QWidget* ed = editorKeys(editor());
        focus(&editor());
        QTest::keyClick(ed, Qt::Key_End, Qt::ControlModifier);
        type(ed, QStringLiteral("\nmore"));
        closeBox();
        EXPECT_EQ(readFile(dir / "backup" / "crm_1_03-07-2024_14.05.09.txt"), c.savedAll);
        EXPECT_EQ(readFile(dir / "backup" / "unsaved_03-07-2024_14.05.09.txt"), c.unsaved);
        EXPECT_TRUE(errorReport.reports.empty());
        window.reset();
    }
}

}  // namespace
}  // namespace tw::ui
