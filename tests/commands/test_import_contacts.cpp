// IMPORTVC against the real record table and crm.txt in a temporary folder, with in-memory
// boxes, editor and contact list: the one question, Yes and No, a second import, the bad
// inputs, and crm.txt written as every command writes it.

#include "commands/import_contacts.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/file_seam.h"
#include "search/contact_list.h"
#include "started_window.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/file_faults.h"
#include "support/record_text.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::CoreHarness;
using test::FakeEditor;
using test::FakeList;
using test::HeldLock;
using test::readFile;
using test::ShownBox;
using test::TempDir;
using test::writeFile;
using Records = std::vector<std::string>;

// Two contacts as a phone exports them, one of 2.1 and one of 3.0.
constexpr const char* kTwoCards =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Mele Tupou\r\nTEL;CELL:+676 77 12345\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kai Lindqvist\r\nEMAIL;TYPE=WORK:kai@example.se\r\n"
    "END:VCARD\r\n";
// The record text expected from the first card: FN becomes the first line, and TEL;CELL becomes a
// labelled line below it. There is no line end after the last line, so a test can join records
// with "\r\n++++\r\n" and compare the whole of crm.txt.
constexpr const char* kMele = "Mele Tupou\r\nPhone (mobile): +676 77 12345";
constexpr const char* kKai = "Kai Lindqvist\r\nE-mail (work): kai@example.se";

// Each test starts with a window already running on a crm.txt of two records. The helpers here put
// import files beside it, run the command and read back the table and the list.
class ImportContacts : public test::StartedWindow {
protected:
    void SetUp() override {
        // The backup folder is made before the window starts, so it is in place for whatever the
        // run writes afterwards.
        fs::create_directory(dir.path() / kBackupFolder);
        load(kSeedText);
    }

    // The 1 is the number of the record shown at the start, counted from 1, so the editor opens on
    // the first record. A test that needs another record shown calls start itself.
    void load(std::string_view crmText) { start(crmText, 1); }

    // The path is what the command opens and the bare name is what its boxes and status texts
    // show. That keeps the temporary folder's path out of the expected messages.
    ImportSource file(const std::string& name, std::string_view bytes) {
        writeFile(dir / name, bytes);
        return {dir / name, name};
    }

    ImportOutcome import(std::vector<ImportSource> files) {
        return IMPORTVC(h.state, h.ctx, ports(), files);
    }

    // The table and the list are read separately, so a test can notice when one was changed and
    // the other was not.
    Records tableRecords() const { return test::recordsOf(h.state.table); }
    std::vector<std::string> rowTitles() const { return test::rowTitles(list); }
};

TEST_F(ImportContacts, YesAppendsAfterTheLastRecordWritesAndShowsTheFirstNewContact) {
    // Answers are given in the order in which the boxes are expected to appear.
    h.box.answers = {BoxAnswer::Yes};
    const ImportOutcome out = import({file("contacts.vcf", kTwoCards)});

    EXPECT_EQ(out.added, 2u);
    ASSERT_EQ(h.box.shown.size(), 1u);
    EXPECT_EQ(h.box.shown[0], (ShownBox{"Add 2 contacts from contacts.vcf to crm.txt?", "",
                                        BoxButtons::YesNo, BoxIcon::Question}));
    EXPECT_EQ(readFile(crm()),
              std::string(kSeedText) + "\r\n++++\r\n" + kMele + "\r\n++++\r\n" + kKai);
    EXPECT_EQ(h.state.table.count(), 4u);
    EXPECT_EQ(rowTitles(), (Records{"Ada Quell", "Tobin Marsh", "Mele Tupou", "Kai Lindqvist"}));
    // cfn counts records from 1 and the list counts rows from 0. With two records there before,
    // the first new contact is record 3 in row 2.
    EXPECT_EQ(h.state.cfn, 3);
    EXPECT_EQ(list.selectedRow(), 2);
    EXPECT_EQ(editor.content, kMele);
    EXPECT_EQ(h.status.last(), "2 contacts added from contacts.vcf");
    EXPECT_TRUE(h.errorReport.reports.empty());
    // What this run wrote is what it knows crm.txt to hold: the next save asks nothing.
    editor.content = "Ada Quell\r\nDallas";
    // The edited text belongs to the first record, so cfn has to point there before the save; at 3
    // the save would be aimed at the imported contact. The text differs from the stored "Dallas,
    // Texas", so there is something to write.
    h.state.cfn = 1;
    EXPECT_TRUE(SAVECFN(h.state, h.ctx, {editor, list}).fileWritten);
    EXPECT_EQ(h.box.shown.size(), 1u);
}

TEST_F(ImportContacts, NoWritesNothing) {
    h.box.answers = {BoxAnswer::No};
    const std::string before = readFile(crm());
    const ImportOutcome out = import({file("contacts.vcf", kTwoCards)});

    // With nothing added in either case, asked is what tells a refused import from one that had
    // nothing to offer, where it stays false.
    EXPECT_TRUE(out.asked);
    EXPECT_EQ(out.added, 0u);
    EXPECT_EQ(readFile(crm()), before);
    EXPECT_EQ(tableRecords(),
              (Records{"Ada Quell\r\nDallas, Texas", "Tobin Marsh\r\nPapua New Guinea"}));
    EXPECT_EQ(rowTitles(), (Records{"Ada Quell", "Tobin Marsh"}));
    EXPECT_EQ(editor.content, "Ada Quell\r\nDallas, Texas");
    // After No the status line is left alone, unlike the imports that end with a "No contacts
    // added" text.
    EXPECT_TRUE(h.status.texts.empty());
}

TEST_F(ImportContacts, ASecondImportAddsNoneAndAsksNothing) {
    h.box.answers = {BoxAnswer::Yes};
    import({file("contacts.vcf", kTwoCards)});
    const std::string once = readFile(crm());
    // The first import's question is dropped here, so the count below covers the second import
    // alone.
    h.box.shown.clear();

    const ImportOutcome again = import({file("contacts.vcf", kTwoCards)});
    EXPECT_EQ(again.added, 0u);
    EXPECT_FALSE(again.asked);
    ASSERT_EQ(h.box.shown.size(), 1u);
    EXPECT_EQ(h.box.shown[0], (ShownBox{"All 2 contacts from contacts.vcf are already in crm.txt.",
                                        "", BoxButtons::Ok, BoxIcon::None}));
    EXPECT_EQ(readFile(crm()), once);
    EXPECT_EQ(h.status.last(), "No contacts added from contacts.vcf");
}

TEST_F(ImportContacts, TheQuestionSaysWhatIsSkippedAndWhichFilesGaveNothing) {
    // The stored record has one line more than the card would give. The card must still count as
    // already there, so comparing whole records for equality would not do: a user's own note would
    // bring the contact in a second time.
    load(std::string(kSeedText) + "\r\n++++\r\n" + kMele + "\r\nmet in Tonga");
    h.box.answers = {BoxAnswer::Yes};
    const std::string cards = std::string(kTwoCards) +
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:no name\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ngozi Eze\r\nEND:VCARD\r\n";
    // Of the four cards in phone.vcf, one is already stored, one has only a note and two are new,
    // hence 2 added. The last source is built by hand because file() would create it.
    const ImportOutcome out = import({file("phone.vcf", cards),
                                      file("notes.txt", "just notes"),
                                      {dir / "missing.vcf", "missing.vcf"}});
    EXPECT_EQ(out.added, 2u);
    ASSERT_EQ(h.box.shown.size(), 1u);
    // The question names phone.vcf alone as the origin, since the other two files gave no contact.
    // They get their own paragraphs, so one bad file does not stop the good one.
    EXPECT_EQ(h.box.shown[0].text,
              "Add 2 contacts from phone.vcf to crm.txt?\r\n\r\n"
              "1 contact is already in crm.txt and is skipped.\r\n"
              "1 card without any name, address or number is skipped.\r\n\r\n"
              "notes.txt holds no vCard contacts\r\n\r\n"
              "missing.vcf could not be read (No such file or directory).");
    // record() counts from 0, unlike cfn, so count() - 1 is the last record.
    EXPECT_EQ(h.state.table.record(h.state.table.count() - 1), "Ngozi Eze");
    EXPECT_EQ(h.status.last(), "2 contacts added from phone.vcf");
}

// The cards here end their lines with a bare LF and have no VERSION line, and they are still
// taken. One card and two cards make 3, appended in the order of the files.
TEST_F(ImportContacts, SeveralFilesAreOneQuestion) {
    h.box.answers = {BoxAnswer::Yes};
    const ImportOutcome out = import(
        {file("a.vcf", "BEGIN:VCARD\nFN:A One\nEND:VCARD\n"),
         file("b.vcf", "BEGIN:VCARD\nFN:B Two\nEND:VCARD\nBEGIN:VCARD\nFN:B Three\nEND:VCARD\n")});
    EXPECT_EQ(out.added, 3u);
    ASSERT_EQ(h.box.shown.size(), 1u);
    EXPECT_EQ(h.box.shown[0].text, "Add 3 contacts from a.vcf and b.vcf to crm.txt?");
    EXPECT_EQ(h.status.last(), "3 contacts added from a.vcf and b.vcf");
    EXPECT_EQ(rowTitles().back(), "B Three");
}

// One source that must give no contact, with the exact text of the single box it leads to. The
// name serves as the file name, the shown name and the trace label.
struct BadInput {
    const char* name;
    const char* bytes;  // nullptr: no such file; "" with isFolder: a folder
    bool isFolder;
    const char* notice;
};

TEST_F(ImportContacts, BadInputGetsAClearAnswerAndWritesNothing) {
    // The cases differ in why nothing can be added: no card at all, a file that cannot be read, or
    // cards without a usable field. The last kind has separate wordings for one card and for
    // several.
    const BadInput cases[] = {
        {"contacts.vcf", "Ada Quell\r\nDallas\r\n", false, "contacts.vcf holds no vCard contacts"},
        {"empty.vcf", "", false, "empty.vcf holds no vCard contacts"},
        {"gone.vcf", nullptr, false, "gone.vcf could not be read (No such file or directory)."},
        {"folder.vcf", "", true, "folder.vcf could not be read (it is a folder)."},
        {"nameless.vcf", "BEGIN:VCARD\nNOTE:x\nEND:VCARD\nBEGIN:VCARD\nUID:1\nEND:VCARD\n", false,
         "nameless.vcf holds no vCard contacts: none of its 2 cards has a name, address or "
         "number."},
        {"one.vcf", "BEGIN:VCARD\nNOTE:x\nEND:VCARD\n", false,
         "one.vcf holds no vCard contacts: its one card has no name, address or number."},
    };
    // One window serves all the cases. Since none of them may change anything, the same file text
    // and the count of 2 hold after each.
    const std::string before = readFile(crm());
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        h.box.shown.clear();
        // Yes is ready although a plain notice is expected. If a case wrongly led to the question,
        // the import would go ahead and the checks on the count and the file would fail as well.
        h.box.answers = {BoxAnswer::Yes};
        ImportSource source{dir / c.name, c.name};
        if (c.isFolder) {
            fs::create_directory(source.path);
        } else if (c.bytes != nullptr) {
            writeFile(source.path, c.bytes);
        }
        const ImportOutcome out = import({source});
        EXPECT_EQ(out.added, 0u);
        ASSERT_EQ(h.box.shown.size(), 1u);
        EXPECT_EQ(h.box.shown[0], (ShownBox{c.notice, "", BoxButtons::Ok, BoxIcon::Warning}));
        EXPECT_EQ(readFile(crm()), before);
        EXPECT_EQ(h.state.table.count(), 2u);
        EXPECT_EQ(h.status.last(), std::string("No contacts added from ") + c.name);
        EXPECT_FALSE(fs::exists(dir / "gone.vcf"));  // a missing file is not created
    }
}

TEST_F(ImportContacts, AnLfContactFileGetsLfRecords) {
    // The cards in kTwoCards use CRLF, but the new records and separators must follow the LF of
    // crm.txt. Otherwise one file would hold both kinds of line end.
    load("Ada Quell\nDallas, Texas");
    h.box.answers = {BoxAnswer::Yes};
    import({file("contacts.vcf", kTwoCards)});
    EXPECT_EQ(readFile(crm()),
              "Ada Quell\nDallas, Texas\n++++\nMele Tupou\nPhone (mobile): +676 77 12345\n++++\n"
              "Kai Lindqvist\nE-mail (work): kai@example.se");
}

TEST_F(ImportContacts, AWindows1252FileAsksBeforeItBecomesUtf8) {
    // The name is two characters of three UTF-8 bytes each, and Windows-1252 has neither, so the
    // contact cannot be stored without changing the encoding of the whole file.
    const std::string card = "BEGIN:VCARD\nVERSION:3.0\nFN:\xE7\x94\xB0\xE4\xB8\xAD\nEND:VCARD\n";
    load("J\xFCrgen\r\nBerlin");
    // The rest of the test depends on this: a lone FC byte is not valid UTF-8, so the file is
    // taken as Windows-1252.
    ASSERT_EQ(h.state.contactFileEncoding, TextEncoding::Windows1252);

    h.box.answers = {BoxAnswer::Yes, BoxAnswer::No};  // add: Yes; store as UTF-8: No
    import({file("tanaka.vcf", card)});
    // at(1) throws if the second box never came, where [1] would read past the end.
    EXPECT_EQ(h.box.shown.at(1).text, kStoreAsUtf8Question);
    EXPECT_EQ(readFile(crm()), "J\xFCrgen\r\nBerlin");
    EXPECT_EQ(h.state.table.count(), 1u);
    EXPECT_EQ(h.status.last(), "No contacts added: crm.txt stays in Windows-1252");

    // A Windows-1252 name fits the file as it is: no question about the encoding.
    h.box.shown.clear();
    h.box.answers = {BoxAnswer::Yes};
    import({file("jose.vcf", "BEGIN:VCARD\nFN;CHARSET=ISO-8859-1:Jos\xE9\nEND:VCARD\n")});
    EXPECT_EQ(h.box.shown.size(), 1u);
    // E9 is the same letter in ISO-8859-1 and Windows-1252, so the name is stored as that one
    // byte.
    EXPECT_EQ(readFile(crm()), "J\xFCrgen\r\nBerlin\r\n++++\r\nJos\xE9");
}

TEST_F(ImportContacts, AnOutsideChangeAnsweredCancelAddsNothing) {
    // This is written after the window has started, so crm.txt no longer holds what the run knows
    // it to hold. The question about it comes after the Yes to adding, when the write is due.
    writeFile(crm(), "Changed elsewhere");
    h.box.answers = {BoxAnswer::Yes, BoxAnswer::Cancel};  // add: Yes; the outside change: Cancel
    import({file("contacts.vcf", kTwoCards)});
    ASSERT_EQ(h.box.shown.size(), 2u);
    EXPECT_EQ(h.box.shown[1].text, kChangedFileQuestion);
    EXPECT_EQ(readFile(crm()), "Changed elsewhere");
    // The two records are the ones loaded at the start: Cancel neither adds the contacts nor takes
    // over the other program's text.
    EXPECT_EQ(h.state.table.count(), 2u);
    EXPECT_EQ(rowTitles(), (Records{"Ada Quell", "Tobin Marsh"}));
    EXPECT_EQ(h.status.last(), "No contacts added: crm.txt was changed by another program");
}

TEST_F(ImportContacts, AnOutsideChangeMergedKeepsBothAndShowsTheFirstNewContact) {
    // Another program put a contact in front of the others meanwhile.
    writeFile(crm(), "Ngozi Eze\r\n++++\r\n" + std::string(kSeedText));
    h.box.answers = {BoxAnswer::Yes, BoxAnswer::Merge};
    const ImportOutcome out = import({file("contacts.vcf", kTwoCards)});
    EXPECT_EQ(out.added, 2u);
    const std::string file = readFile(crm());
    // The test asks that all the records are present and leaves their order in the file open.
    for (const char* record : {"Ngozi Eze", "Ada Quell\r\nDallas, Texas", kMele, kKai}) {
        EXPECT_NE(file.find(record), std::string::npos) << record;
    }
    // Two records from the start, one from the other program and two imported.
    EXPECT_EQ(h.state.table.count(), 5u);
    // The merge may move the new contact, so it is looked up through cfn instead of under a fixed
    // number.
    EXPECT_EQ(recordAt(h.state, h.ctx, h.state.cfn, "test"), kMele);
    EXPECT_EQ(editor.content, kMele);
    EXPECT_EQ(h.status.last(),
              "2 contacts added from contacts.vcf; Merged the other program's crm.txt: 1 record "
              "taken, 0 kept in both versions");
    EXPECT_EQ(h.state.mergeNote, "");  // told: the next command's status line does not repeat it
}

TEST_F(ImportContacts, AFailedWriteIsReportedAndTheTableStaysAsTheFileIs) {
    const std::string before = readFile(crm());
    HeldLock lock(crm());
    // Without the lock the write would succeed and the test would prove nothing, so it stops here.
    ASSERT_TRUE(lock.locked());
    h.box.answers = {BoxAnswer::Yes};
    const ImportOutcome out = import({file("contacts.vcf", kTwoCards)});
    EXPECT_EQ(out.added, 0u);
    ASSERT_EQ(h.errorReport.reports.size(), 1u);
    EXPECT_NE(h.errorReport.reports[0].find("IMPORTVC"), std::string::npos);
    EXPECT_EQ(h.state.table.count(), 2u);
    EXPECT_EQ(h.status.last(), "No contacts added: crm.txt could not be written");
    // The lock is given up first, so that it cannot get in the way of reading the file back.
    lock.release();
    EXPECT_EQ(readFile(crm()), before);
}

// Another program changed crm.txt, the user answers Merge, and the write of the merged records
// then fails: everything is as it was before the import (the merged table goes with the
// imported contacts), and the other program's records, still in crm.txt, come in at the next
// write's Merge.
TEST_F(ImportContacts, AFailedWriteAfterAMergeLeavesAllAsBeforeAndLosesNothingOfTheOthers) {
    struct Case {
        const char* name;
        std::string otherFile;   // what the other program wrote to crm.txt
        // Sorted because the place of a merged record depends on the case, and only the set of
        // records matters here.
        Records afterNextMerge;  // the table after the next import's Merge, sorted
    };
    const std::string ada = "Ada Quell\r\nDallas, Texas";
    const std::string tobin = "Tobin Marsh\r\nPapua New Guinea";
    // In the first case the other program's file lacks Tobin Marsh. The later merge must drop that
    // record from the table too, so a deletion counts as a change just as an added record does.
    const Case cases[] = {
        {"it deleted a record", ada, {ada, kKai, kMele}},
        {"it appended a record",
         std::string(kSeedText) + "\r\n++++\r\nNgozi Eze",
         {ada, kKai, kMele, "Ngozi Eze", tobin}},
        {"it put a record first",
         "Ngozi Eze\r\n++++\r\n" + std::string(kSeedText),
         {ada, kKai, kMele, "Ngozi Eze", tobin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended with a successful import, so the run is forgotten and started
        // afresh. It starts on record 2, so that falling back to the first record would be
        // noticed.
        forgetRun();
        start(kSeedText, 2);
        h.errorReport.reports.clear();
        // The editor must not be set again at all, not even to the same text, which comparing the
        // content alone would miss.
        const int editorSets = editor.setCount;
        const ImportSource vcf = file("contacts.vcf", kTwoCards);
        writeFile(crm(), c.otherFile);
        h.box.answers = {BoxAnswer::Yes, BoxAnswer::Merge};
        ImportOutcome out;
        {
            // Only the rename fails, so the steps before it run as usual and crm.txt keeps the
            // other program's text. The hook ends with this block, which lets the second import
            // below write.
            const ScopedFileStepHook failRename(
                [](FileStep step, const fs::path&) { return step == FileStep::Rename ? EIO : 0; });
            out = import({vcf});
        }
        ASSERT_EQ(h.box.shown.size(), 2u);
        EXPECT_EQ(h.box.shown[1].text, kChangedFileQuestion);
        EXPECT_EQ(out.added, 0u);
        ASSERT_EQ(h.errorReport.reports.size(), 1u);
        EXPECT_NE(h.errorReport.reports[0].find("IMPORTVC"), std::string::npos);
        EXPECT_EQ(readFile(crm()), c.otherFile);
        // The table goes back to the records from before the merge, so in the first case Tobin
        // Marsh is still here although the file no longer has him.
        EXPECT_EQ(tableRecords(), (Records{ada, tobin}));
        EXPECT_EQ(rowTitles(), (Records{"Ada Quell", "Tobin Marsh"}));
        EXPECT_EQ(h.state.cfn, 2);
        EXPECT_EQ(editor.content, tobin);
        EXPECT_EQ(editor.setCount, editorSets);
        EXPECT_EQ(h.status.last(), "No contacts added: crm.txt could not be written");
        EXPECT_EQ(h.state.mergeNote, "");  // no merge is left to report

        // The next write sees the other program's change again and merges it in.
        h.box.shown.clear();
        h.box.answers = {BoxAnswer::Yes, BoxAnswer::Merge};
        EXPECT_EQ(import({vcf}).added, 2u);
        ASSERT_EQ(h.box.shown.size(), 2u);
        // Being asked again shows that the failed write did not make the run take the other
        // program's text as known. If it had, this import would overwrite crm.txt unasked and
        // Ngozi Eze would be lost.
        EXPECT_EQ(h.box.shown[1].text, kChangedFileQuestion);
        Records merged = tableRecords();
        std::sort(merged.begin(), merged.end());
        EXPECT_EQ(merged, c.afterNextMerge);
        // The file is compared with the table in the table's own order; the sorted copy served
        // only the check above.
        EXPECT_EQ(readFile(crm()), joinedText(h.state.table, LineEnds::CrLf));
    }
}

// A Windows-1252 crm.txt agreed to become UTF-8 for the import, a Merge, and a failed write:
// crm.txt is still Windows-1252, and the state says so; the agreement holds for the run, so
// the next import asks only about the outside change and writes UTF-8.
TEST_F(ImportContacts, AFailedWriteAfterAMergeKeepsTheFilesEncodingAndTheAgreement) {
    const std::string card = "BEGIN:VCARD\nVERSION:3.0\nFN:\xE7\x94\xB0\xE4\xB8\xAD\nEND:VCARD\n";
    load("J\xFCrgen\r\nBerlin");
    const ImportSource vcf = file("tanaka.vcf", card);
    const std::string other = "J\xFCrgen\r\nBerlin\r\n++++\r\nZo\xEB";  // Windows-1252 too
    writeFile(crm(), other);
    // The order of the boxes is: add the contact, store as UTF-8, then the outside change.
    h.box.answers = {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Merge};
    {
        const ScopedFileStepHook failRename(
            [](FileStep step, const fs::path&) { return step == FileStep::Rename ? EIO : 0; });
        EXPECT_EQ(import({vcf}).added, 0u);
    }
    ASSERT_EQ(h.box.shown.size(), 3u);
    EXPECT_EQ(h.box.shown[1].text, kStoreAsUtf8Question);
    EXPECT_EQ(h.box.shown[2].text, kChangedFileQuestion);
    EXPECT_EQ(readFile(crm()), other);
    EXPECT_EQ(h.state.contactFileEncoding, TextEncoding::Windows1252);
    // The table holds UTF-8 whatever the file's encoding: the byte FC in crm.txt is C3 BC here.
    EXPECT_EQ(tableRecords(), (Records{"J\xC3\xBCrgen\r\nBerlin"}));

    h.box.shown.clear();
    h.box.answers = {BoxAnswer::Yes, BoxAnswer::Merge};
    EXPECT_EQ(import({vcf}).added, 1u);
    ASSERT_EQ(h.box.shown.size(), 2u);
    EXPECT_EQ(h.box.shown[1].text, kChangedFileQuestion);
    // The state changes to UTF-8 once the write has succeeded, so it matches what is in crm.txt
    // both after the failure and now.
    EXPECT_EQ(h.state.contactFileEncoding, TextEncoding::Utf8);
    // The whole file is converted, including the other program's record, whose EB becomes C3 AB.
    EXPECT_EQ(readFile(crm()),
              "J\xC3\xBCrgen\r\nBerlin\r\n++++\r\n\xE7\x94\xB0\xE4\xB8\xAD\r\n++++\r\nZo\xC3\xAB");
}

TEST_F(ImportContacts, AContactFileThisRunCouldNotReadIsNotReplaced) {
    // The flag is set by hand in place of a real failed read. With it set, the table cannot be
    // taken for the full content of crm.txt, and writing it could wipe out records.
    h.state.contactFileUnread = true;
    h.box.answers = {BoxAnswer::Yes};
    const std::string before = readFile(crm());
    import({file("contacts.vcf", kTwoCards)});
    // The refusal is the one box shown, so the import stops before it asks whether to add, and the
    // waiting Yes has no effect.
    ASSERT_EQ(h.box.shown.size(), 1u);
    EXPECT_EQ(h.box.shown[0].text, kUnreadFileMessage);
    EXPECT_EQ(readFile(crm()), before);
    EXPECT_EQ(h.state.table.count(), 2u);
}

TEST(ImportFileNames, AreListedShortly) {
    EXPECT_EQ(fileNamesText({"a.vcf"}), "a.vcf");
    EXPECT_EQ(fileNamesText({"a.vcf", "b.vcf"}), "a.vcf and b.vcf");
    EXPECT_EQ(fileNamesText({"a.vcf", "b.vcf", "c.vcf"}), "a.vcf, b.vcf and c.vcf");
    // Three names are still written out; with four, the first is named and the other three are
    // counted, which keeps the question and the status line short.
    EXPECT_EQ(fileNamesText({"a.vcf", "b.vcf", "c.vcf", "d.vcf"}), "a.vcf and 3 other files");
}

}  // namespace
}  // namespace tw
