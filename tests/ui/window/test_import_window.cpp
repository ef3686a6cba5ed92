// Importing vCard files in the real main window (fake boxes, offscreen): the one question, Yes
// and No, files dropped on the contact list, and the editor's typed text kept first.

#include <filesystem>
#include <string>
#include <vector>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/status_line.h"

namespace tw::ui {
namespace {

namespace fs = std::filesystem;

// Both cards carry their label in a different form: a bare CELL parameter in the 2.1 card,
// TYPE=work in the 4.0 card. The tests expect them back as "Phone (mobile)" and "E-mail (work)",
// so one file covers both spellings.
constexpr const char* kPhoneExport =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Mele Tupou\r\nTEL;CELL:+676 77 12345\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Kai Lindqvist\r\nEMAIL;TYPE=work:kai@example.se\r\n"
    "END:VCARD\r\n";
// Compared in full, so the count must match the cards in kPhoneExport and both file names must
// appear without their folder.
constexpr const char* kQuestion = "Add 2 contacts from phone.vcf to crm.txt?";

class ImportWindowTest : public WindowFixture {
protected:
    // The files are written before any test calls open(), so the window starts on the two records
    // of crm.txt. notes.txt serves only as a dropped file that is no vCard.
    void SetUp() override {
        writeFile(dir / "crm.txt", kTwoRecords);
        writeFile(dir / "phone.vcf", kPhoneExport);
        writeFile(dir / "notes.txt", "not contacts");
    }

    // Drags `files` over the contact list and drops them there, as a file manager does; gives
    // whether the list took the drag and the drop.
    std::pair<bool, bool> dropOnList(const std::vector<fs::path>& files) {
        // The events below hold only a pointer to this object, so it must outlive all three sends.
        QMimeData data;
        QList<QUrl> urls;
        for (const fs::path& f : files) {
            urls.append(QUrl::fromLocalFile(QString::fromStdString(f.string())));
        }
        data.setUrls(urls);
        // Qt delivers drag and drop events of a scrolling view to its viewport, not to the view
        // itself.
        QWidget* target = window->contactList().viewport();
        const QPoint at(20, 20);
        // Enter, move and drop are all sent even when an earlier one is refused, so the drop's own
        // answer is tested separately from the drag's.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        // Both copy and move are offered, but only a copy counts as taken: after a move the drag's
        // source may remove the user's file.
        const bool dropTaken = drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
        QCoreApplication::processEvents();  // the import runs after the drop has ended
        return {enter.isAccepted() && move.isAccepted(), dropTaken};
    }
};

TEST_F(ImportWindowTest, YesAddsTheContactsAndShowsTheFirstNewOne) {
    MainWindow& w = open();
    // The answer has to be in place before the import, because the question is asked during that
    // call.
    boxes.answers = {BoxAnswer::Yes};
    w.importFiles({dir / "phone.vcf"});

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kQuestion);
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNo);
    // The old bytes stay untouched in front. Each new record follows a "++++" separator line, and
    // the last one ends without a line break.
    EXPECT_EQ(readFile(dir / "crm.txt"),
              std::string(kTwoRecords) +
                  "\r\n++++\r\nMele Tupou\r\nPhone (mobile): +676 77 12345\r\n++++\r\n"
                  "Kai Lindqvist\r\nE-mail (work): kai@example.se");
    EXPECT_EQ(
        rowTitles(w.contactList()),
        (std::vector<std::string>{"Ada Quell", "Tobin Marsh", "Mele Tupou", "Kai Lindqvist"}));
    // Rows count from 0 and cfn from 1: the two old records fill rows 0 and 1, so the first new
    // contact is row 2 and cfn 3.
    EXPECT_EQ(w.contactList().selectedRow(), 2);
    EXPECT_EQ(w.state().cfn, 3);
    EXPECT_EQ(w.editor().text(), "Mele Tupou\r\nPhone (mobile): +676 77 12345");
    // Text put there by the import is not a user's edit, so nothing is left to be kept as unsaved.
    EXPECT_FALSE(w.editor().isTextChanged());
    EXPECT_EQ(w.statusLine().text(), "2 contacts added from phone.vcf");
    EXPECT_TRUE(errorReport.reports.empty());

    // The same file again: nothing to add, nothing written, and no question.
    boxes.shown.clear();
    w.importFiles({dir / "phone.vcf"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "All 2 contacts from phone.vcf are already in crm.txt.");
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::Ok);
    // Still 2 old and 2 new rows; a repeated import appends no duplicates.
    EXPECT_EQ(rowTitles(w.contactList()).size(), 4u);
    EXPECT_EQ(w.statusLine().text(), "No contacts added from phone.vcf");
}

TEST_F(ImportWindowTest, NoWritesNothingAndLeavesTheWindowAsItWas) {
    MainWindow& w = open();
    // Taken after open(), so that a No can be shown to leave even the status line alone.
    const QString statusBefore = w.statusLine().text();
    boxes.answers = {BoxAnswer::No};
    w.importFiles({dir / "phone.vcf"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kQuestion);
    EXPECT_EQ(readFile(dir / "crm.txt"), kTwoRecords);
    EXPECT_EQ(rowTitles(w.contactList()), (std::vector<std::string>{"Ada Quell", "Tobin Marsh"}));
    EXPECT_EQ(w.editor().text(), kRecord1);
    EXPECT_EQ(w.statusLine().text(), statusBefore);
}

TEST_F(ImportWindowTest, VCardFilesDroppedOnTheListAreImported) {
    MainWindow& w = open();
    boxes.answers = {BoxAnswer::Yes};
    // Only the vCard file of the two is taken.
    const auto [dragTaken, dropTaken] = dropOnList({dir / "notes.txt", dir / "phone.vcf"});
    EXPECT_TRUE(dragTaken);
    EXPECT_TRUE(dropTaken);
    // One question for the whole drop. The import has already run inside dropOnList, so its
    // results can be checked at once.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kQuestion);
    EXPECT_EQ(rowTitles(w.contactList()).size(), 4u);
    EXPECT_EQ(w.statusLine().text(), "2 contacts added from phone.vcf");
    EXPECT_NE(readFile(dir / "crm.txt").find("Kai Lindqvist"), std::string::npos);
}

TEST_F(ImportWindowTest, OtherFilesAreNotTakenByTheList) {
    open();
    // Even crm.txt, which does hold contacts, is refused, since it is not a vCard file.
    const auto [dragTaken, dropTaken] = dropOnList({dir / "notes.txt", dir / "crm.txt"});
    EXPECT_FALSE(dragTaken);
    EXPECT_FALSE(dropTaken);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(readFile(dir / "crm.txt"), kTwoRecords);
}

TEST_F(ImportWindowTest, TextTypedInTheEditorIsKeptBeforeTheNewContactReplacesIt) {
    MainWindow& w = open();
    focus(editorKeys(w.editor()));
    QTest::keyClicks(editorKeys(w.editor()), "typed");
    // Without a real unsaved change here, the checks on the backup folder below would prove
    // nothing.
    ASSERT_TRUE(w.editor().isTextChanged());
    boxes.answers = {BoxAnswer::Yes};
    w.importFiles({dir / "phone.vcf"});
    EXPECT_EQ(w.editor().text(), "Mele Tupou\r\nPhone (mobile): +676 77 12345");
    // The test does not fix the name of the copy, so it is read from the folder; exactly one file
    // may be there.
    const std::vector<std::string> kept = listFolder(dir / "backup");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(readFile(dir / "backup" / kept[0]).find("typed"), std::string::npos);
    EXPECT_NE(w.statusLine().text().indexOf("Unsaved text kept in"), -1);
}

}  // namespace
}  // namespace tw::ui
