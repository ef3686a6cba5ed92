// The record commands against the real record table, crm.txt in a temporary folder and
// in-memory editor and contact list.

#include "commands/record_commands.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/case_folding.h"
#include "common/file_io.h"
#include "common/file_seam.h"
#include "common/trim.h"
#include "search/contact_list.h"
#include "started_window.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "store/contact_version.h"
#include "store/record_merge.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/file_faults.h"
#include "support/record_text.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using tw::test::joinRecords;

namespace tw {
namespace {

using test::CoreHarness;
using test::FakeEditor;
using test::FakeList;
using test::HeldLock;
using test::readFile;
using test::rowTitles;
using test::ShownBox;
using test::TempDir;
using test::writeFile;

constexpr const char* kFiveRecords =
    "R1\r\none\r\n++++\r\nR2\r\ntwo\r\n++++\r\nR3\r\nthree\r\n++++\r\nR4\r\nfour\r\n++++\r\n"
    "R5\r\nfive";

void expectNotice(const ShownBox& box, std::string_view text) {
    EXPECT_EQ(box, (ShownBox{std::string(text), "", BoxButtons::Ok, BoxIcon::None}));
}

std::vector<std::int32_t> rowPositions(const FakeList& list) {
    std::vector<std::int32_t> positions;
    for (const auto& r : list.rows) {
        positions.push_back(r.position);
    }
    return positions;
}

// Expects two runs of a command, one going on with what it wrote (`a`) and one reading crm.txt
// back (`b`), to leave the same state: the table and its search, the file's encoding, line ends
// and flags, CFN, the fingerprint (as a read of crm.txt finds it, times included), the boxes,
// status texts, error reports and the list's rows.
void expectSameStateGoneOn(const CoreHarness& a, const FakeList& listA,
                           const std::filesystem::path& crmA, const CoreHarness& b,
                           const FakeList& listB) {
    const ProgramState& x = a.state;
    const ProgramState& y = b.state;
    EXPECT_EQ(test::recordsOf(x.table), test::recordsOf(y.table));
    EXPECT_EQ(test::searchProbes(x.table, x.contactFileEncoding),
              test::searchProbes(y.table, y.contactFileEncoding));
    EXPECT_EQ(x.contactFileEncoding, y.contactFileEncoding);
    EXPECT_EQ(x.contactFileLineEnds, y.contactFileLineEnds);
    EXPECT_EQ(x.contactFileUnread, y.contactFileUnread);
    EXPECT_EQ(x.utf8QuestionAsked, y.utf8QuestionAsked);
    EXPECT_EQ(x.utf8Declined, y.utf8Declined);
    EXPECT_EQ(x.cfn, y.cfn);
    EXPECT_EQ(x.tableLoaded, y.tableLoaded);
    EXPECT_EQ(x.contactFile.exists, y.contactFile.exists);
    EXPECT_EQ(x.contactFile.size, y.contactFile.size);
    EXPECT_EQ(x.contactFile.hash, y.contactFile.hash);
    const ReadResult onDisk = readWholeFile(crmA);
    ASSERT_EQ(onDisk.error, 0);
    EXPECT_TRUE(sameContent(x.contactFile, onDisk.fingerprint));
    EXPECT_EQ(x.contactFile.mtimeSec, onDisk.fingerprint.mtimeSec);
    EXPECT_EQ(x.contactFile.mtimeNsec, onDisk.fingerprint.mtimeNsec);
    EXPECT_EQ(a.box.shown, b.box.shown);
    EXPECT_EQ(a.status.texts, b.status.texts);
    EXPECT_EQ(a.errorReport.reports, b.errorReport.reports);
    EXPECT_EQ(rowTitles(listA), rowTitles(listB));
    EXPECT_EQ(rowPositions(listA), rowPositions(listB));
    // The merge's base: the keys noted as the run went on are those of the file read back.
    const RecordKeys xKeys = x.contactFileRecords.keys();
    const RecordKeys yKeys = y.contactFileRecords.keys();
    EXPECT_TRUE(xKeys.text == yKeys.text);
    EXPECT_TRUE(xKeys.title == yKeys.title);
}

// Expects the merge's base to be the keys of the records crm.txt holds, taken afresh.
void expectBaseIsTheFile(const ProgramState& state, const std::filesystem::path& crm) {
    const ContactVersion onDisk = readContactVersion(readFile(crm), state.contactFileLineEnds);
    const RecordKeys fresh = recordKeys(recordViews(onDisk.records));
    const RecordKeys noted = state.contactFileRecords.keys();
    ASSERT_EQ(state.contactFileRecords.size(), fresh.size());
    ASSERT_EQ(noted.size(), fresh.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < fresh.size() && wrong < 5; ++i) {
        if (noted.text[i] != fresh.text[i] || noted.title[i] != fresh.title[i]) {
            ADD_FAILURE() << "record " << i << " has the keys of another";
            ++wrong;
        }
    }
}

class RecordCommands : public test::StartedWindow {
protected:
    // Start-up in a run whose load of crm.txt failed (another program held it locked); the
    // record table then holds `records`, as the user may have built it in memory.
    void startUnread(std::string_view file, std::vector<std::string> records, std::int32_t cfn) {
        writeFile(crm(), file);
        {
            HeldLock lock(crm());
            ASSERT_TRUE(lock.locked());
            LOADCRMF(h.state, h.ctx);
        }
        ASSERT_TRUE(h.state.contactFileUnread);
        ASSERT_FALSE(h.errorReport.reports.empty());
        test::setRecords(h.state, std::move(records));
        DISPLAYC(h.state, list);
        h.state.cfn = cfn;
        editor.setText(recordAt(h.state, h.ctx, cfn, "DLGPROC"));
        h.box.shown.clear();
        h.errorReport.reports.clear();
    }
};

// --- SAVECFN ---------------------------------------------------------------------------------

TEST_F(RecordCommands, SaveRefusesAnyTextHoldingFourPlusSigns) {
    struct Case {
        const char* text;
        bool refused;
    };
    const Case cases[] = {
        {"a++++b", true},
        {"Name\r\n++++\r\nOther", true},
        {"+++++", true},
        {"x\r\ny ++++", true},
        {"a+++b", false},
        {"++ ++", false},
        {"Name\r\n+++\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir caseDir;
        CoreHarness hc(caseDir.path());
        FakeEditor ed;
        FakeList ls;
        writeFile(caseDir / "crm.txt", "First\r\n++++\r\nSecond");
        LOADCRMF(hc.state, hc.ctx);
        DISPLAYC(hc.state, ls);
        hc.state.cfn = 2;
        hc.box.shown.clear();
        ed.content = c.text;

        const CommandOutcome out = SAVECFN(hc.state, hc.ctx, {ed, ls});

        EXPECT_FALSE(out.refusedUnreadFile);
        EXPECT_EQ(out.fileWritten, !c.refused);
        if (c.refused) {
            ASSERT_EQ(hc.box.shown.size(), 1u);
            expectNotice(hc.box.shown[0], "Cannot Save!");
            EXPECT_EQ(test::recordsOf(hc.state.table),
                      (std::vector<std::string>{"First", "Second"}));
            EXPECT_EQ(readFile(caseDir / "crm.txt"), "First\r\n++++\r\nSecond");
            EXPECT_EQ(rowTitles(ls), (std::vector<std::string>{"First", "Second"}));
            EXPECT_FALSE(ed.focused);
        } else {
            EXPECT_TRUE(hc.box.shown.empty());
            EXPECT_EQ(hc.state.table.record(1), c.text);
            EXPECT_EQ(readFile(caseDir / "crm.txt"), std::string("First\r\n++++\r\n") + c.text);
            EXPECT_TRUE(ed.focused);
        }
    }
}

TEST_F(RecordCommands, SaveAfterShowAllIsRefusedWithSeveralRecords) {
    start("Ada\r\nbody\r\n++++\r\nTobin", 1);

    SHOWALL(h.state, h.ctx, ports());
    EXPECT_EQ(editor.content, "Ada\r\nbody\r\n++++\r\nTobin");
    EXPECT_TRUE(editor.caretAtStart);
    EXPECT_TRUE(editor.focused);
    EXPECT_EQ(h.state.cfn, 1);

    SAVECFN(h.state, h.ctx, ports());
    ASSERT_EQ(h.box.shown.size(), 1u);
    expectNotice(h.box.shown[0], "Cannot Save!");
    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"Ada\r\nbody", "Tobin"}));
    EXPECT_EQ(readFile(crm()), "Ada\r\nbody\r\n++++\r\nTobin");
}

TEST_F(RecordCommands, SaveAfterShowAllStoresTheTextWithOneRecord) {
    start("Solo\r\nbody", 1);
    SHOWALL(h.state, h.ctx, ports());
    EXPECT_EQ(editor.content, "Solo\r\nbody");
    editor.content += "\r\nmore";

    SAVECFN(h.state, h.ctx, ports());
    EXPECT_TRUE(h.box.shown.empty());
    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"Solo\r\nbody\r\nmore"}));
    EXPECT_EQ(readFile(crm()), "Solo\r\nbody\r\nmore");
}

TEST_F(RecordCommands, SaveWritesTheJoinedTextAndKeepsTrailingBreaksUntilTheNextLoad) {
    start("A\r\n++++\r\nB\r\n++++\r\nC", 2);
    editor.content = "  Bee  \r\nbody\r\n\r\n";

    const CommandOutcome out = SAVECFN(h.state, h.ctx, ports());

    EXPECT_FALSE(out.refusedUnreadFile);
    EXPECT_TRUE(out.fileWritten);
    EXPECT_TRUE(h.box.shown.empty());
    EXPECT_TRUE(h.errorReport.reports.empty());
    EXPECT_EQ(h.state.table.record(1), "  Bee  \r\nbody\r\n\r\n");
    EXPECT_EQ(readFile(crm()), "A\r\n++++\r\n  Bee  \r\nbody\r\n\r\n\r\n++++\r\nC");
    // The row's title is the record's first line as stored, blanks included.
    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"A", "  Bee  ", "C"}));
    EXPECT_TRUE(editor.focused);

    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(test::recordsOf(h.state.table),
              (std::vector<std::string>{"A", "Bee  \r\nbody", "C"}));
}

TEST_F(RecordCommands, SaveRetitlesTheRowShowingCfnInAFilteredList) {
    struct Case {
        std::int32_t cfn;
        std::vector<std::string> titles;  // rows show records 2 and 4
    };
    const Case cases[] = {
        {2, {"Changed", "Dora texas"}},
        {4, {"Bo texas", "Changed"}},
        {1, {"Bo texas", "Dora texas"}},  // no row shows record 1: no row changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfn);
        start("Al\r\n++++\r\nBo texas\r\n++++\r\nCy\r\n++++\r\nDora texas", 1);
        h.state.searchTerm = "texas";
        SEARCH(h.state, list);
        ASSERT_EQ(rowPositions(list), (std::vector<std::int32_t>{2, 4}));
        h.state.cfn = c.cfn;
        editor.content = "Changed\r\nnote";

        SAVECFN(h.state, h.ctx, ports());

        EXPECT_EQ(rowTitles(list), c.titles);
        EXPECT_EQ(h.state.table.record(static_cast<size_t>(c.cfn - 1)), "Changed\r\nnote");
    }
}

TEST_F(RecordCommands, SaveWithCfnOutsideTheTableChangesNoRecord) {
    start("A\r\n++++\r\nB", 1);
    h.state.cfn = 7;
    editor.content = "Lost";

    SAVECFN(h.state, h.ctx, ports());

    ASSERT_FALSE(h.errorReport.reports.empty());
    for (const auto& report : h.errorReport.reports) {
        EXPECT_EQ(report, runtimeErrorText(err::kSubscriptOutOfRange, "SAVECFN"));
    }
    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(readFile(crm()), "A\r\n++++\r\nB");
    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"A", "B"}));
}

// --- SAVEALL ---------------------------------------------------------------------------------

TEST_F(RecordCommands, SaveAllAnsweredNoChangesNothing) {
    start("A\r\n++++\r\nB", 2);
    editor.content = "Replacement";
    h.box.answers = {BoxAnswer::No};
    const int fills = list.fills;

    const CommandOutcome out = SAVEALL(h.state, h.ctx, ports());

    EXPECT_FALSE(out.refusedUnreadFile);
    EXPECT_FALSE(out.fileWritten);
    ASSERT_EQ(h.box.shown.size(), 1u);
    EXPECT_EQ(h.box.shown[0].text, "Update All CRM Data?");
    EXPECT_EQ(h.box.shown[0].caption, "Update CRM");
    EXPECT_EQ(h.box.shown[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(h.box.shown[0].icon, BoxIcon::Question);
    EXPECT_EQ(readFile(crm()), "A\r\n++++\r\nB");
    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(h.state.cfn, 2);
    EXPECT_EQ(list.fills, fills);
    EXPECT_TRUE(h.status.texts.empty());
}

TEST_F(RecordCommands, SaveAllAnsweredYesWritesTheTrimmedTextAndReloads) {
    struct Case {
        const char* name;
        std::string editorText;
        std::string file;
        std::vector<std::string> records;
        std::int32_t cfnBefore;
        std::int32_t cfnAfter;  // brought into 1..count after the reload
    };
    const Case cases[] = {
        {"delimiter lines around one record", "\r\n++++\r\nA\r\n++++\r\n", "A", {"A"}, 1, 1},
        {"last record ending in two plus signs",
         "A\r\n++++\r\nB++",
         "A\r\n++++\r\nB",
         {"A", "B"},
         2,
         2},
        {"only the ends are trimmed",
         " \r\n+A +\r\n++++\r\n+B\t\r\n+ ",
         "A +\r\n++++\r\n+B\t",
         {"A +", "+B\t"},
         1,
         1},
        {"empty editor: the load seeds the file",
         "",
         std::string(kSeedText),
         {"Ada Quell\r\nDallas, Texas", "Tobin Marsh\r\nPapua New Guinea"},
         1,
         1},
        {"fewer records than CFN", "Only", "Only", {"Only"}, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kFiveRecords, c.cfnBefore);
        editor.content = c.editorText;
        h.box.answers = {BoxAnswer::Yes};

        const CommandOutcome out = SAVEALL(h.state, h.ctx, ports());

        EXPECT_FALSE(out.refusedUnreadFile);
        EXPECT_TRUE(out.fileWritten);
        EXPECT_EQ(readFile(crm()), c.file);
        EXPECT_EQ(test::recordsOf(h.state.table), c.records);
        EXPECT_EQ(h.state.cfn, c.cfnAfter);
        EXPECT_EQ(h.status.last(), "Records: " + std::to_string(c.records.size()));
        std::vector<std::int32_t> positions;
        for (size_t i = 1; i <= c.records.size(); ++i) {
            positions.push_back(static_cast<std::int32_t>(i));
        }
        EXPECT_EQ(rowPositions(list), positions);
        EXPECT_EQ(editor.content, c.editorText);  // the editor is left as it is
    }
}

// --- Encodings ------------------------------------------------------------------------------

void expectStoreAsUtf8Question(const ShownBox& box) {
    EXPECT_EQ(box, (ShownBox{"crm.txt is stored in the Windows-1252 code page, which cannot hold "
                             "some of the characters typed. Store crm.txt as UTF-8 from now on?",
                             "", BoxButtons::YesNo, BoxIcon::Question}));
}

// A Windows-1252 file from the Windows program: Z\xFCrich is Zürich.
constexpr const char* kWindows1252File = "Z\xFCrich\r\none\r\n++++\r\nK\xF6hler\r\ntwo";

// Save All builds the table from the text it has just written instead of reading crm.txt back.
// Both ways are run side by side, each in a folder of its own from the same start: every part
// of the state the program goes on with must come out the same.
TEST(SaveAllTable, BuiltFromTheWrittenTextIsWhatReadingTheFileBackGives) {
    std::string everyHighByte;
    for (int b = 0x80; b <= 0xFF; ++b) {
        everyHighByte += static_cast<char>(b);
    }
    const std::string highLetters = windows1252ToUtf8(everyHighByte);
    std::string manyEmpty = "First";
    for (int i = 0; i < 12; ++i) {
        manyEmpty += "\r\n++++\r\n \r\n";
    }
    manyEmpty += "\r\n++++\r\nLast";
    // Records across several of the pieces the text is split in, a delimiter on each edge.
    std::string large;
    while (large.size() < (std::size_t{5} << 20) / 2) {
        large += "K\u00F6hler Stra\u00DFe " + std::to_string(large.size()) + "\r\nnote++";
        large += large.size() % 7 == 0 ? "++\r\n" : "++++\r\n";
    }
    large += "End";

    struct Case {
        const char* name;
        std::string file;  // crm.txt at the start
        std::string editorText;
        std::int32_t cfn;
        std::vector<BoxAnswer> answers;  // to the question whether the file becomes UTF-8
        bool fromText;                   // the table is built without reading the file
    };
    const Case cases[] = {
        {"CR LF, Windows-1252 with every high byte",
         kWindows1252File,
         "A " + highLetters + "\r\nnote\r\n++++\r\n" + highLetters,
         2,
         {},
         true},
        {"LF, UTF-8", "\u00E9\n++++\nB", "\u0410\u043B\nline\n++++\nB\U0001F600\n", 1, {}, true},
        {"a text without line breaks keeps the file's LF", "A\nx\n++++\nB", "A++++B", 1, {}, true},
        {"LF and then CR LF", "A\nx\n++++\nB", "A\nx\r\n++++\r\nB", 2, {}, true},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF"
         "A\r\n++++\r\nB",
         "\u738B\r\n++++\r\n\u00FC",
         1,
         {},
         true},
        {"empty records", kFiveRecords, "A\r\n++++\r\n\r\n++++\r\n \r\n++++\r\nB", 3, {}, true},
        {"more empty records than boxes", kFiveRecords, manyEmpty, 5, {}, true},
        {"runs of plus signs", kFiveRecords, "A+++++++++B\r\n++++++\r\nC ++++ + ++ D", 1, {}, true},
        {"blanks at the records' ends",
         kFiveRecords,
         "\r\n  A  \r\n++++\r\n \r\n B \t\r\n++++  \r\n\tC\t \r\n",
         1,
         {},
         true},
        {"Yes to the UTF-8 question",
         kWindows1252File,
         "\u0141ucja\r\n++++\r\nZ\u00FCrich",
         1,
         {BoxAnswer::Yes},
         true},
        {"ASCII in a Windows-1252 file makes it UTF-8",
         kWindows1252File,
         "A\r\n++++\r\nB",
         1,
         {},
         true},
        {"Windows-1252 bytes that start like UTF-8",
         kWindows1252File,
         "\u00C3\u00A9 x\r\n++++\r\n\u00FC",
         1,
         {},
         true},
        {"a long text", kWindows1252File, large, 9, {}, true},
        {"fewer records than CFN", kFiveRecords, "Only", 5, {}, true},
        // A load of these bytes reads other characters: the file is read back.
        {"Windows-1252 bytes that are UTF-8",
         kWindows1252File,
         "\u00C3\u00A9\r\n++++\r\nB",
         1,
         {},
         false},
        {"a leading byte-order mark in the text",
         kFiveRecords,
         "\uFEFFA\r\n++++\r\nB",
         1,
         {},
         false},
        {"bytes that are no UTF-8", kFiveRecords, "A\xFF\r\n++++\r\nB", 1, {}, false},
        {"an empty text seeds the file", kFiveRecords, " \r\n+", 1, {}, false},
    };

    struct Side {
        TempDir dir;
        CoreHarness h{dir.path()};
        FakeList list;
        std::filesystem::path crm() const { return dir / "crm.txt"; }
    };
    // Start-up from the case's file, then Save All's write and rebuild; true when the table was
    // built from the text.
    auto saveAll = [](Side& s, const Case& c, bool fromText) {
        writeFile(s.crm(), c.file);
        LOADCRMF(s.h.state, s.h.ctx);
        DISPLAYC(s.h.state, s.list);
        s.h.state.cfn = c.cfn;
        s.h.box.shown.clear();
        s.h.status.texts.clear();
        s.h.box.answers = c.answers;
        const std::string_view whole = trimChars(c.editorText, "\r\n +");
        EXPECT_TRUE(settleContactEncoding(s.h.state, s.h.ctx, whole));
        EXPECT_EQ(writeContactFile(s.h.state, s.h.ctx, whole, "SAVEALL"), ContactWrite::Written);
        const auto from = static_cast<std::size_t>(whole.data() - c.editorText.data());
        const bool built =
            fromText && loadWrittenText(s.h.state, s.h.ctx, c.editorText, from, whole.size());
        if (!built) {
            LOADCRMF(s.h.state, s.h.ctx);
        }
        clampCurrentRecord(s.h.state);
        DISPLAYC(s.h.state, s.list);
        return built;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side text;
        Side file;
        EXPECT_EQ(saveAll(text, c, true), c.fromText);
        EXPECT_FALSE(saveAll(file, c, false));
        EXPECT_TRUE(readFile(text.crm()) == readFile(file.crm()));

        expectSameStateGoneOn(text.h, text.list, text.crm(), file.h, file.list);
    }
}

// Delete goes on with the table it has just written instead of reading crm.txt back. Both ways
// are run side by side, each in a folder of its own from the same start and the same saves
// before the delete: every part of the state the program goes on with must come out the same.
TEST(DeleteTable, GoingOnWithTheWrittenTableIsWhatReadingTheFileBackGives) {
    struct Save {
        std::int32_t cfn;
        std::string text;
        std::vector<BoxAnswer> answers = {};
    };
    struct Case {
        const char* name;
        std::string file;
        std::vector<Save> saves;  // each stored by SAVECFN before the delete
        bool addNew;              // New before the delete
        std::int32_t deleted;
    };
    const Case cases[] = {
        {"a record from the middle", "A\r\n++++\r\nB\r\nbee\r\n++++\r\nC", {}, false, 2},
        {"the last record", "A\r\n++++\r\nB\r\n++++\r\nC", {}, false, 3},
        {"a saved record with blanks at its ends",
         "A\r\n++++\r\nB\r\n++++\r\nC",
         {{2, "  Bee  \r\nbody\r\n\r\n"}, {3, "\r\n C"}},
         false,
         1},
        {"a saved record of spaces becomes empty",
         "A\r\n++++\r\nB\r\n++++\r\nC",
         {{2, "   "}},
         false,
         3},
        {"empty records in the file",
         "A\r\n++++\r\n\r\n++++\r\nB\r\n++++\r\n \r\n++++\r\nC",
         {},
         false,
         1},
        {"after New", "A\r\n++++\r\nB", {{1, "Ada\r\nnote"}}, true, 2},
        {"an LF file", "A\nx\n++++\nB\n++++\nC", {{1, "A\r\nchanged"}}, false, 2},
        {"a UTF-8 file with a byte-order mark",
         "\xEF\xBB\xBF\u00C9A\r\n++++\r\nB\r\n++++\r\nC",
         {},
         false,
         3},
        {"a Windows-1252 file keeps its encoding",
         "Z\xFCrich\r\none\r\n++++\r\nB\r\n++++\r\nC",
         {},
         false,
         2},
        {"a Windows-1252 file left with ASCII alone becomes UTF-8",
         "Z\xFCrich\r\none\r\n++++\r\nB\r\n++++\r\nC",
         {},
         false,
         1},
        {"a Windows-1252 file made UTF-8 by a save",
         "Z\xFCrich\r\none\r\n++++\r\nB\r\n++++\r\nC",
         {{2, "\u0141ucja", {BoxAnswer::Yes}}},
         false,
         3},
        {"Windows-1252 bytes that read as UTF-8",
         "\xC3\xA9 x\r\n++++\r\nB\r\n++++\r\nC",
         {},
         false,
         3},
        {"the one record left is blank", "A\r\n++++\r\nB", {{2, "  "}}, false, 1},
    };

    struct Side {
        TempDir dir;
        CoreHarness h{dir.path()};
        FakeList list;
        FakeEditor editor;
        std::filesystem::path crm() const { return dir / "crm.txt"; }
        RecordCommandPorts ports() { return {editor, list}; }
    };
    // Start-up from the case's file, the saves and New, then a list refill (as All does).
    auto prepare = [](Side& s, const Case& c) {
        s.list.onSelected = [&s](int row) {
            s.h.state.cfn = s.list.rowPosition(row);
            s.editor.setText(recordAt(s.h.state, s.h.ctx, s.h.state.cfn, "DLGPROC"));
        };
        writeFile(s.crm(), c.file);
        LOADCRMF(s.h.state, s.h.ctx);
        DISPLAYC(s.h.state, s.list);
        for (const Save& save : c.saves) {
            s.h.state.cfn = save.cfn;
            s.editor.content = save.text;
            s.h.box.answers = save.answers;
            SAVECFN(s.h.state, s.h.ctx, s.ports());
        }
        if (c.addNew) {
            NEWCFN(s.h.state, s.h.ctx, s.ports());
        }
        DISPLAYC(s.h.state, s.list);
        s.h.state.cfn = c.deleted;
        s.editor.setText(recordAt(s.h.state, s.h.ctx, c.deleted, "DLGPROC"));
        s.h.box.shown.clear();
        s.h.status.texts.clear();
    };
    // The delete as it was made before: the table saved, then crm.txt read back.
    auto deleteAndReload = [](Side& s) {
        ProgramState& state = s.h.state;
        const std::int32_t deleted = state.cfn;
        state.table.remove(static_cast<std::size_t>(deleted) - 1);
        if (state.cfn > static_cast<std::int32_t>(state.table.count())) {
            --state.cfn;
        }
        ASSERT_EQ(saveRecordTable(state, s.h.ctx, "DELETECF"), ContactWrite::Written);
        for (int row = 0; row < s.list.rowCount(); ++row) {
            if (s.list.rowPosition(row) == deleted) {
                s.list.deleteRow(row);
                break;
            }
        }
        LOADCRMF(state, s.h.ctx);
        clampCurrentRecord(state);
        DISPLAYC(state, s.list);
        s.editor.setText(recordAt(state, s.h.ctx, state.cfn, "DELETECF"));
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side table;
        Side file;
        prepare(table, c);
        prepare(file, c);
        table.list.focused = true;
        EXPECT_TRUE(DELETECF(table.h.state, table.h.ctx, table.ports()).fileWritten);
        deleteAndReload(file);
        EXPECT_TRUE(readFile(table.crm()) == readFile(file.crm()));

        expectSameStateGoneOn(table.h, table.list, table.crm(), file.h, file.list);
        EXPECT_EQ(table.editor.content, file.editor.content);
        // And a later save writes the same file from either.
        table.editor.content = file.editor.content = "Saved after\r\nthe delete";
        SAVECFN(table.h.state, table.h.ctx, table.ports());
        SAVECFN(file.h.state, file.h.ctx, file.ports());
        EXPECT_TRUE(readFile(table.crm()) == readFile(file.crm()));
    }
}

TEST_F(RecordCommands, SavesKeepEachFileInItsEncodingWhileItCanHoldTheText) {
    struct Case {
        const char* name;
        std::string file;
        std::string typed;    // the editor's text saved as record 1
        std::string written;  // crm.txt afterwards
    };
    const Case cases[] = {
        {"Windows-1252 text in a Windows-1252 file", kWindows1252File, "Z\u00FCrich \u20AC\r\none",
         "Z\xFCrich \x80\r\none\r\n++++\r\nK\xF6hler\r\ntwo"},
        {"an ASCII file becomes UTF-8", "A\r\n++++\r\nB", "\u0141ucja \u738B",
         "\u0141ucja \u738B\r\n++++\r\nB"},
        {"a UTF-8 file stays UTF-8", "\u00E9\r\n++++\r\nB", "\u0410\u043B\U0001F600",
         "\u0410\u043B\U0001F600\r\n++++\r\nB"},
        {"a file with a byte-order mark keeps it",
         "\xEF\xBB\xBF"
         "A\r\n++++\r\nB",
         "\u738B", "\xEF\xBB\xBF\u738B\r\n++++\r\nB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.state = {};
        start(c.file, 1);
        editor.content = c.typed;
        const CommandOutcome out = SAVECFN(h.state, h.ctx, ports());
        EXPECT_TRUE(out.fileWritten);
        EXPECT_FALSE(out.keptWindows1252);
        EXPECT_TRUE(h.box.shown.empty()) << "no question";
        EXPECT_TRUE(readFile(crm()) == c.written);
    }
}

TEST_F(RecordCommands, SaveOfCharactersWindows1252CannotHoldAsksAndYesMakesTheFileUtf8) {
    start(kWindows1252File, 2);
    editor.content = "\u0141ucja D\u0105browska\r\n\u738B\u82B3";
    h.box.answers = {BoxAnswer::Yes};

    const CommandOutcome out = SAVECFN(h.state, h.ctx, ports());

    ASSERT_EQ(h.box.shown.size(), 1u);
    expectStoreAsUtf8Question(h.box.shown[0]);
    EXPECT_TRUE(out.fileWritten);
    // The whole file is UTF-8 now, the untouched record converted too.
    EXPECT_TRUE(readFile(crm()) ==
                "Z\u00FCrich\r\none\r\n++++\r\n\u0141ucja D\u0105browska\r\n\u738B\u82B3");
    EXPECT_EQ(h.state.contactFileEncoding, TextEncoding::Utf8);
    EXPECT_EQ(rowTitles(list),
              (std::vector<std::string>{"Z\u00FCrich", "\u0141ucja D\u0105browska"}));
    // Searching now folds as Unicode does.
    h.state.searchTerm = "\u0142UCJA";
    SEARCH(h.state, list);
    EXPECT_EQ(rowPositions(list), std::vector<std::int32_t>{2});

    // Later saves go on without a question.
    editor.content = "\u0410\u043B\u0435\u043A\u0441\u0435\u0439";
    EXPECT_TRUE(SAVECFN(h.state, h.ctx, ports()).fileWritten);
    EXPECT_EQ(h.box.shown.size(), 1u);
}

TEST_F(RecordCommands, NoToTheUtf8QuestionWritesNothingKeepsTheTextAndIsNotAskedAgain) {
    start(kWindows1252File, 2);
    const std::vector<std::string> records = test::recordsOf(h.state.table);
    const std::string typed = "K\u00F6hler \u0141";
    editor.content = typed;
    h.box.answers = {BoxAnswer::No};

    CommandOutcome out = SAVECFN(h.state, h.ctx, ports());

    ASSERT_EQ(h.box.shown.size(), 1u);
    expectStoreAsUtf8Question(h.box.shown[0]);
    EXPECT_TRUE(out.keptWindows1252);
    EXPECT_FALSE(out.fileWritten);
    EXPECT_TRUE(readFile(crm()) == kWindows1252File);
    EXPECT_EQ(test::recordsOf(h.state.table), records);
    EXPECT_EQ(editor.content, typed);
    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"Z\u00FCrich", "K\u00F6hler"}));
    EXPECT_EQ(h.state.contactFileEncoding, TextEncoding::Windows1252);

    // Once per run: the next save that needs it is kept from the file without a question, and
    // Save All alike.
    out = SAVECFN(h.state, h.ctx, ports());
    EXPECT_TRUE(out.keptWindows1252);
    h.box.answers = {BoxAnswer::Yes};  // "Update All CRM Data?"
    out = SAVEALL(h.state, h.ctx, ports());
    EXPECT_TRUE(out.keptWindows1252);
    EXPECT_FALSE(out.fileWritten);
    EXPECT_EQ(h.box.shown.size(), 2u);
    EXPECT_EQ(h.box.shown[1].text, "Update All CRM Data?");
    EXPECT_TRUE(readFile(crm()) == kWindows1252File);
    EXPECT_EQ(editor.content, typed);

    // What Windows-1252 holds is still saved, in Windows-1252.
    editor.content = "K\u00F6hler \u20AC";
    out = SAVECFN(h.state, h.ctx, ports());
    EXPECT_TRUE(out.fileWritten);
    EXPECT_TRUE(readFile(crm()) == "Z\xFCrich\r\none\r\n++++\r\nK\xF6hler \x80");
    EXPECT_EQ(h.box.shown.size(), 2u);
}

TEST_F(RecordCommands, SaveAllOfCharactersWindows1252CannotHoldAsksAfterUpdateAll) {
    for (const BoxAnswer answer : {BoxAnswer::Yes, BoxAnswer::No}) {
        SCOPED_TRACE(answer == BoxAnswer::Yes ? "Yes" : "No");
        h.state = {};
        start(kWindows1252File, 1);
        const std::string text = "\u738B\u82B3\r\n++++\r\nZ\u00FCrich";
        editor.content = text;
        h.box.answers = {BoxAnswer::Yes, answer};

        const CommandOutcome out = SAVEALL(h.state, h.ctx, ports());

        ASSERT_EQ(h.box.shown.size(), 2u);
        EXPECT_EQ(h.box.shown[0].text, "Update All CRM Data?");
        expectStoreAsUtf8Question(h.box.shown[1]);
        EXPECT_EQ(out.fileWritten, answer == BoxAnswer::Yes);
        EXPECT_EQ(out.keptWindows1252, answer == BoxAnswer::No);
        EXPECT_TRUE(readFile(crm()) == (answer == BoxAnswer::Yes ? text : kWindows1252File));
        EXPECT_EQ(test::recordsOf(h.state.table),
                  answer == BoxAnswer::Yes
                      ? (std::vector<std::string>{"\u738B\u82B3", "Z\u00FCrich"})
                      : (std::vector<std::string>{"Z\u00FCrich\r\none", "K\u00F6hler\r\ntwo"}));
        EXPECT_EQ(editor.content, text);
    }
}

// The search after every change of the table, in a Windows-1252 file that the first save
// makes UTF-8: every record must be found by its Unicode folding from then on (the micro sign
// U+00B5, which Windows-1252 leaves as it is, folds to Greek mu U+03BC).
TEST_F(RecordCommands, TheSearchFollowsEveryChangeOfTheTable) {
    start("\xB5-METER\r\n++++\r\nB\r\n++++\r\nC", 2);
    using Folded = std::vector<std::string>;
    auto expectInStep = [this](const char* step, const Folded& expected) {
        SCOPED_TRACE(step);
        const TextEncoding encoding = h.state.contactFileEncoding;
        const std::vector<std::string> records = test::recordsOf(h.state.table);
        // The table searches as one built afresh from the same records does.
        EXPECT_EQ(test::searchProbes(h.state.table, encoding),
                  test::searchProbes(test::tableOf(records), encoding));
        // Each record, as the term, finds the records the reference search finds.
        for (size_t i = 0; i < records.size(); ++i) {
            std::vector<std::int32_t> holding;
            for (size_t k = 0; k < records.size(); ++k) {
                if (test::recordMatches(records[k], records[i], encoding)) {
                    holding.push_back(static_cast<std::int32_t>(k));
                }
            }
            EXPECT_EQ(h.state.table.matches(records[i], encoding), holding)
                << "record " << i << " as the term";
        }
        // Each record folds to the expected text, and that text finds it.
        ASSERT_EQ(records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(foldCase(records[i], encoding), expected[i]) << "record " << i;
            const std::vector<std::int32_t> found = h.state.table.matches(expected[i], encoding);
            EXPECT_NE(std::find(found.begin(), found.end(), static_cast<std::int32_t>(i)),
                      found.end())
                << "record " << i << " not found by its folded text";
        }
    };
    expectInStep("load", {"\u00B5-meter", "b", "c"});
    editor.content = "\u0410\u041B\u0415\u041A\u0421\u0415\u0419";
    h.box.answers = {BoxAnswer::Yes};  // to the question whether crm.txt becomes UTF-8
    SAVECFN(h.state, h.ctx, ports());
    ASSERT_EQ(h.box.shown.size(), 1u);
    expectStoreAsUtf8Question(h.box.shown[0]);
    expectInStep("save", {"\u03BC-meter", "\u0430\u043B\u0435\u043A\u0441\u0435\u0439", "c"});
    EXPECT_EQ(h.state.table.matches("\u039C-", h.state.contactFileEncoding),
              std::vector<std::int32_t>{0});
    NEWCFN(h.state, h.ctx, ports());
    expectInStep("new",
                 {"\u03BC-meter", "\u0430\u043B\u0435\u043A\u0441\u0435\u0439", "c", "new entry"});
    list.focused = true;
    h.state.cfn = 1;
    DELETECF(h.state, h.ctx, ports());
    expectInStep("delete", {"\u0430\u043B\u0435\u043A\u0441\u0435\u0439", "c", "new entry"});
    h.state.table.replace(1, " \u00C9 ");
    DISPLAYC(h.state, list);
    expectInStep("trim by the list fill",
                 {"\u0430\u043B\u0435\u043A\u0441\u0435\u0439", "\u00E9", "new entry"});
    h.state.searchTerm = "\u0430\u043B\u0435\u043A\u0441\u0435\u0439";
    SEARCH(h.state, list);
    EXPECT_EQ(rowTitles(list),
              std::vector<std::string>{"\u0410\u041B\u0415\u041A\u0421\u0415\u0419"});
}

// After Yes to the UTF-8 question on a record's save, every record matches by Unicode folding
// at once, not only the saved one: a search for Greek mu (U+03BC, U+039C) finds the records
// holding the micro sign (U+00B5), which Windows-1252 does not fold to it.
TEST_F(RecordCommands, AfterYesToUtf8EveryRecordMatchesByUnicodeFolding) {
    start("Z\xFCrich\r\none\r\n++++\r\nDose 5 \xB5g\r\ntwo\r\n++++\r\nK\xF6hler \xB5", 1);
    struct Case {
        const char* term;
        std::vector<std::int32_t> before;  // the positions found in the Windows-1252 file
        std::vector<std::int32_t> after;   // and once the file is UTF-8
    };
    const Case cases[] = {
        {"\u03BC", {}, {2, 3}},     // Greek small mu
        {"\u039Cg", {}, {2}},       // Greek capital mu
        {"\u00B5G", {2}, {2}},      // the micro sign itself
        {"K\u00D6HLER", {3}, {3}},  // a Windows-1252 letter folds alike either way
        {"\u0142UCJA", {}, {1}},    // the saved record's own text
    };
    auto search = [this](const char* term) {
        h.state.searchTerm = term;
        SEARCH(h.state, list);
        return rowPositions(list);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before: " << c.term);
        EXPECT_EQ(search(c.term), c.before);
    }
    DISPLAYC(h.state, list);
    h.state.cfn = 1;
    editor.content = "\u0141ucja";  // not in Windows-1252
    h.box.answers = {BoxAnswer::Yes};
    ASSERT_TRUE(SAVECFN(h.state, h.ctx, ports()).fileWritten);
    ASSERT_EQ(h.box.shown.size(), 1u);
    expectStoreAsUtf8Question(h.box.shown[0]);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "after: " << c.term);
        EXPECT_EQ(search(c.term), c.after);
    }
}

// --- NEWCFN ----------------------------------------------------------------------------------

TEST_F(RecordCommands, NewTwiceAppendsTwoNewEntriesAndSelectsTheLast) {
    start("A\r\n++++\r\nB", 1);
    h.clock.time = LocalTime{2024, 3, 7, 9, 5, 3};

    NEWCFN(h.state, h.ctx, ports());

    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"A", "B", "New Entry"}));
    EXPECT_EQ(h.state.cfn, 3);
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.rows[2].title, "New Entry \r\nDate: 03-07-2024");
    EXPECT_EQ(list.rows[2].position, 3);
    EXPECT_EQ(selectedRows, (std::vector<int>{2, 2}));  // selection, then the focus change
    EXPECT_EQ(list.selectedRow(), 2);
    EXPECT_TRUE(list.rows[2].state & kRowFocused);
    ASSERT_EQ(list.stateCalls.size(), 2u);
    EXPECT_EQ(list.stateCalls[0].state, kRowSelected);
    EXPECT_EQ(list.stateCalls[0].mask, kRowSelected);
    EXPECT_EQ(list.stateCalls[1].state, kRowFocused);
    EXPECT_EQ(list.stateCalls[1].mask, kRowFocused);
    EXPECT_EQ(list.ensuredVisible, (std::vector<int>{2}));
    EXPECT_EQ(editor.content, "New Entry");
    EXPECT_TRUE(editor.focused);

    h.clock.time = LocalTime{2025, 12, 31, 23, 59, 59};
    NEWCFN(h.state, h.ctx, ports());

    EXPECT_EQ(test::recordsOf(h.state.table),
              (std::vector<std::string>{"A", "B", "New Entry", "New Entry"}));
    EXPECT_EQ(h.state.cfn, 4);
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.rows[3].title, "New Entry \r\nDate: 12-31-2025");
    EXPECT_EQ(list.rows[3].position, 4);
    EXPECT_EQ(list.selectedRow(), 3);
    EXPECT_EQ(readFile(crm()), "A\r\n++++\r\nB");  // nothing is written
    EXPECT_TRUE(h.box.shown.empty());
    EXPECT_TRUE(h.errorReport.reports.empty());
}

// Appending a record to a loaded table keeps the table and its search copy where they are:
// New does not move every record (at a million records that is most of its time).
TEST_F(RecordCommands, NewMovesNoLoadedRecord) {
    std::string file = "R0";
    for (int i = 1; i < 1000; ++i) {
        file += "\r\n++++\r\nR" + std::to_string(i);
    }
    start(file, 1);
    // The search folded the table at the load; New adds one record to it.
    std::vector<const char*> records;
    for (size_t i = 0; i < h.state.table.count(); ++i) {
        records.push_back(h.state.table.record(i).data());
    }

    NEWCFN(h.state, h.ctx, ports());

    ASSERT_EQ(h.state.table.count(), 1001u);
    EXPECT_EQ(h.state.table.record(1000), "New Entry");
    EXPECT_EQ(h.state.table.matches("NEW ENTRY", h.state.contactFileEncoding),
              std::vector<std::int32_t>{1000});
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(h.state.table.record(i).data(), records[i]) << "record " << i << " moved";
    }
}

TEST_F(RecordCommands, NewInAFilteredListGivesTheAppendedRowItsPosition) {
    start("Al\r\n++++\r\nBo texas\r\n++++\r\nCy", 1);
    h.state.searchTerm = "texas";
    SEARCH(h.state, list);
    ASSERT_EQ(rowPositions(list), (std::vector<std::int32_t>{2}));
    selectedRows.clear();

    NEWCFN(h.state, h.ctx, ports());

    EXPECT_EQ(rowPositions(list), (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(list.selectedRow(), 1);
    ASSERT_FALSE(selectedRows.empty());
    EXPECT_EQ(selectedRows.back(), 1);
    EXPECT_EQ(h.state.cfn, 4);
    EXPECT_EQ(editor.content, "New Entry");
    EXPECT_TRUE(h.errorReport.reports.empty());
}

TEST_F(RecordCommands, NewThenSaveWritesTheNewRecord) {
    start("A", 1);
    NEWCFN(h.state, h.ctx, ports());
    editor.content = "Cara\r\nphone";

    SAVECFN(h.state, h.ctx, ports());

    EXPECT_EQ(readFile(crm()), "A\r\n++++\r\nCara\r\nphone");
    EXPECT_EQ(list.rows[1].title, "Cara");
}

// --- Line ends ------------------------------------------------------------------------------

// A crm.txt whose line breaks are all a lone LF, as Linux editors write it, keeps LF in every
// write: the saved record, the delimiter lines, the whole text of Save All and the exit backup.
// Every other file (CR LF, mixed, none at all) is written with CR LF. The fake editor holds its
// text with CR LF, as the user's typing gives it.
TEST_F(RecordCommands, EachFileIsWrittenWithTheLineEndsItWasFoundWith) {
    struct Case {
        const char* name;
        std::string file;
        LineEnds ends;
        std::vector<std::string> titles;
        std::string joined;      // the exit backup, and a save of record 1 unchanged
        std::string typed;       // the editor's text saved as record 1
        std::string saved;       // crm.txt afterwards
        std::string savedTitle;  // record 1's title then
        std::string savedAll;    // crm.txt after Save All of "One\r\nx\r\n++++\r\nTwo\r\ny"
    };
    const Case cases[] = {
        {"CR LF",
         "Ada Quell\r\nDallas\r\n++++\r\nTobin\r\nPapua",
         LineEnds::CrLf,
         {"Ada Quell", "Tobin"},
         "Ada Quell\r\nDallas\r\n++++\r\nTobin\r\nPapua",
         "Edited\r\nnote",
         "Edited\r\nnote\r\n++++\r\nTobin\r\nPapua",
         "Edited",
         "One\r\nx\r\n++++\r\nTwo\r\ny"},
        {"LF",
         "Karl Linux\nwritten with vim\nline3\n++++\nSecond Person\nmore notes\n",
         LineEnds::Lf,
         {"Karl Linux", "Second Person"},
         "Karl Linux\nwritten with vim\nline3\n++++\nSecond Person\nmore notes",
         "Edited\r\nnote",
         "Edited\nnote\n++++\nSecond Person\nmore notes",
         "Edited",
         "One\nx\n++++\nTwo\ny"},
        {"mixed: records kept, delimiters CR LF",
         "Mixed\nlf line\r\ncrlf\n++++\nOther\nend",
         LineEnds::CrLf,
         {"Mixed", "Other"},
         "Mixed\nlf line\r\ncrlf\r\n++++\r\nOther\nend",
         "Edited\r\nnote",
         "Edited\r\nnote\r\n++++\r\nOther\nend",
         "Edited",
         "One\r\nx\r\n++++\r\nTwo\r\ny"},
        {"no line break at all",
         "Solo ++++ Other",
         LineEnds::CrLf,
         {"Solo", "Other"},
         "Solo\r\n++++\r\nOther",
         "Edited\r\nnote",
         "Edited\r\nnote\r\n++++\r\nOther",
         "Edited",
         "One\r\nx\r\n++++\r\nTwo\r\ny"},
        {"LF in Windows-1252",
         "K\xF6hler\nZ\xFCrich\n++++\nB",
         LineEnds::Lf,
         {"K\u00F6hler", "B"},
         "K\xF6hler\nZ\xFCrich\n++++\nB",
         "K\u00F6hler\r\nneu",
         "K\xF6hler\nneu\n++++\nB",
         "K\u00F6hler",
         "One\nx\n++++\nTwo\ny"},
        {"LF after a byte-order mark",
         "\xEF\xBB\xBF"
         "A\nb\n++++\nB",
         LineEnds::Lf,
         {"A", "B"},
         "\xEF\xBB\xBF"
         "A\nb\n++++\nB",
         "Edited\r\nnote",
         "\xEF\xBB\xBF"
         "Edited\nnote\n++++\nB",
         "Edited",
         "\xEF\xBB\xBF"
         "One\nx\n++++\nTwo\ny"},
        {"LF, a lone CR in a record left alone",
         "A\nb\n++++\nB\rc",
         LineEnds::Lf,
         {"A", "B\rc"},
         "A\nb\n++++\nB\rc",
         "A\rb\r\nc",
         "A\nb\nc\n++++\nB\rc",
         "A",
         "One\nx\n++++\nTwo\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        CoreHarness hc(caseDir.path());
        FakeEditor ed;
        FakeList ls;
        const RecordCommandPorts ps{ed, ls};
        const auto file = caseDir / "crm.txt";
        writeFile(file, c.file);
        LOADCRMF(hc.state, hc.ctx);
        DISPLAYC(hc.state, ls);
        EXPECT_EQ(hc.state.contactFileLineEnds, c.ends);
        EXPECT_EQ(rowTitles(ls), c.titles);

        // The exit backup of the table as loaded.
        ensureBackupFolder(hc.ctx);
        SAVEBACK(hc.state, hc.ctx);
        const auto backups = test::listFolder(caseDir / kBackupFolder);
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_TRUE(readFile(caseDir / kBackupFolder / backups[0]) == c.joined);

        // Record 1 shown and saved unchanged, then edited and saved.
        hc.state.cfn = 1;
        ed.setText(recordAt(hc.state, hc.ctx, 1, "DLGPROC"));
        EXPECT_TRUE(SAVECFN(hc.state, hc.ctx, ps).fileWritten);
        EXPECT_TRUE(readFile(file) == c.joined);
        ed.content = c.typed;
        EXPECT_TRUE(SAVECFN(hc.state, hc.ctx, ps).fileWritten);
        EXPECT_TRUE(readFile(file) == c.saved);
        EXPECT_EQ(ls.rows[0].title, c.savedTitle);

        // Save All of a typed whole text, and the reload after it.
        ed.content = "One\r\nx\r\n++++\r\nTwo\r\ny";
        hc.box.answers = {BoxAnswer::Yes};
        EXPECT_TRUE(SAVEALL(hc.state, hc.ctx, ps).fileWritten);
        EXPECT_TRUE(readFile(file) == c.savedAll);
        EXPECT_EQ(hc.state.contactFileLineEnds, c.ends);
        EXPECT_EQ(rowTitles(ls), (std::vector<std::string>{"One", "Two"}));
        EXPECT_TRUE(hc.errorReport.reports.empty());
    }
}

// A file without a line break shows no line ends. Found so at start-up it is a CR LF file; when
// a Save All of this run leaves it so, it keeps the line ends the run found before. A blank file
// receives the seed text, with its CR LF.
TEST_F(RecordCommands, AReloadOfAFileWithoutLineBreaksKeepsTheLineEndsFoundBefore) {
    struct Case {
        const char* name;
        std::string file;
        std::string all;    // the text of Save All
        std::string saved;  // crm.txt after New, and "New\r\nline" saved as the new record
        LineEnds after;
    };
    const Case cases[] = {
        {"LF file, then one line", "A\nb\n++++\nB", "Only", "Only\n++++\nNew\nline", LineEnds::Lf},
        {"CR LF file, then one line", "A\r\nb\r\n++++\r\nB", "Only", "Only\r\n++++\r\nNew\r\nline",
         LineEnds::CrLf},
        {"LF file, then records without breaks", "A\nb", "One ++++ Two",
         "One\n++++\nTwo\n++++\nNew\nline", LineEnds::Lf},
        {"LF file, then blank: the seed text", "A\nb", "",
         std::string(kSeedText) + "\r\n++++\r\nNew\r\nline", LineEnds::CrLf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.state = {};
        start(c.file, 1);
        editor.content = c.all;
        h.box.answers = {BoxAnswer::Yes};
        ASSERT_TRUE(SAVEALL(h.state, h.ctx, ports()).fileWritten);
        EXPECT_EQ(h.state.contactFileLineEnds, c.after);
        NEWCFN(h.state, h.ctx, ports());
        editor.content = "New\r\nline";
        ASSERT_TRUE(SAVECFN(h.state, h.ctx, ports()).fileWritten);
        EXPECT_EQ(readFile(crm()), c.saved);
    }
}

// Started on a file without a line break, the run writes CR LF.
TEST_F(RecordCommands, AFileWithoutLineBreaksAtStartIsWrittenWithCrLf) {
    start("Only", 1);
    EXPECT_EQ(h.state.contactFileLineEnds, LineEnds::CrLf);
    NEWCFN(h.state, h.ctx, ports());
    editor.content = "New\r\nline";
    SAVECFN(h.state, h.ctx, ports());
    EXPECT_EQ(readFile(crm()), "Only\r\n++++\r\nNew\r\nline");
}

// --- DELETECF --------------------------------------------------------------------------------

TEST_F(RecordCommands, DeleteIsRefusedUnlessTheListHasTheFocus) {
    start(kFiveRecords, 2);
    editor.focused = true;
    list.focused = false;
    const auto rowsBefore = rowTitles(list);

    const CommandOutcome out = DELETECF(h.state, h.ctx, ports());

    EXPECT_FALSE(out.refusedUnreadFile);
    ASSERT_EQ(h.box.shown.size(), 1u);
    expectNotice(h.box.shown[0], "Delete Allowed Only on Main List");
    EXPECT_EQ(h.state.table.count(), 5u);
    EXPECT_EQ(h.state.cfn, 2);
    EXPECT_EQ(readFile(crm()), kFiveRecords);
    EXPECT_EQ(rowTitles(list), rowsBefore);
}

TEST_F(RecordCommands, DeleteOneOfFiveSavesReloadsAndShowsRecordCfn) {
    struct Case {
        std::int32_t cfn;
        std::vector<std::string> left;
        std::int32_t cfnAfter;
    };
    const Case cases[] = {
        {5, {"R1\r\none", "R2\r\ntwo", "R3\r\nthree", "R4\r\nfour"}, 4},
        // The new count equals CFN, which still names a record.
        {4, {"R1\r\none", "R2\r\ntwo", "R3\r\nthree", "R5\r\nfive"}, 4},
        {2, {"R1\r\none", "R3\r\nthree", "R4\r\nfour", "R5\r\nfive"}, 2},
        {1, {"R2\r\ntwo", "R3\r\nthree", "R4\r\nfour", "R5\r\nfive"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfn);
        start(kFiveRecords, c.cfn);
        list.focused = true;

        const CommandOutcome out = DELETECF(h.state, h.ctx, ports());

        EXPECT_FALSE(out.refusedUnreadFile);
        EXPECT_TRUE(h.box.shown.empty());
        EXPECT_EQ(test::recordsOf(h.state.table), c.left);
        EXPECT_EQ(h.state.cfn, c.cfnAfter);
        EXPECT_EQ(readFile(crm()), joinRecords(c.left));
        EXPECT_EQ(h.status.last(), "Records: 4");
        EXPECT_EQ(rowPositions(list), (std::vector<std::int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(list.selectedRow(), -1);
        // The record that took the deleted one's place (or the new last), not the deleted text.
        EXPECT_EQ(editor.content, c.left[static_cast<size_t>(c.cfnAfter - 1)]);
    }
}

// The merge's base after every command that writes crm.txt is the keys of what the file holds,
// in a table large enough to be noted in slices on several threads, the keys of records left
// where they were taken over: after deletes at its start, middle and end, saves of records
// read and of records changed before, New and its save, a refill that trims records, Save All
// (a new built text) and a delete after it.
TEST_F(RecordCommands, TheMergeBaseIsTheFilesKeysAfterEveryWrite) {
    std::string file;
    const int count = 70000;
    for (int i = 1; i <= count; ++i) {
        file += (i == 1 ? "" : "\r\n++++\r\n") + ("Name " + std::to_string(i % 5000)) +
                "\r\nnote " + std::to_string(i);
    }
    start(file);
    expectBaseIsTheFile(h.state, crm());
    list.focused = true;
    auto deleteRecord = [&](std::int32_t n) {
        h.state.cfn = n;
        editor.setText(recordAt(h.state, h.ctx, n, "DLGPROC"));
        ASSERT_TRUE(DELETECF(h.state, h.ctx, ports()).fileWritten);
    };
    auto save = [&](std::int32_t n, std::string text) {
        h.state.cfn = n;
        editor.content = std::move(text);
        ASSERT_TRUE(SAVECFN(h.state, h.ctx, ports()).fileWritten);
    };
    const struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"delete the first", [&] { deleteRecord(1); }},
        {"delete in the middle", [&] { deleteRecord(35000); }},
        {"delete the last",
         [&] { deleteRecord(static_cast<std::int32_t>(h.state.table.count())); }},
        {"save a record read", [&] { save(20000, "Name changed\r\nnew note"); }},
        {"save it again, shorter", [&] { save(20000, "N\r\nn"); }},
        {"save a record read as another's text", [&] { save(30000, "Name 7\r\nnote 7"); }},
        {"delete a changed record", [&] { deleteRecord(20000); }},
        {"delete before a changed record", [&] { deleteRecord(29998); }},
        {"New, then its save",
         [&] {
             ASSERT_TRUE(NEWCFN(h.state, h.ctx, ports()));
             save(h.state.cfn, "Added\r\nbody  \r\n");
         }},
        {"a refill trims a saved record, then a delete",
         [&] {
             save(100, "  Spaces around  ");
             DISPLAYC(h.state, list);
             deleteRecord(50);
         }},
        {"Save All",
         [&] {
             SHOWALL(h.state, h.ctx, ports());
             editor.content += "\r\n++++\r\nAppended by Save All";
             h.box.answers = {BoxAnswer::Yes};
             ASSERT_TRUE(SAVEALL(h.state, h.ctx, ports()).fileWritten);
         }},
        {"delete after Save All", [&] { deleteRecord(12345); }},
        {"save after Save All", [&] { save(54321, "After\r\nSave All"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        expectBaseIsTheFile(h.state, crm());
    }
}

// After a write that failed, one that the user declined, or one that went through (Save,
// Delete, New, Save All), in a UTF-8 file, one with a byte-order mark and a Windows-1252 one,
// another program changes one record of crm.txt and the next save merges with it: the file then
// holds that program's change, the save's, and every other record as the table held it. A
// record changed in memory alone (its write failed or was declined) is never taken for one
// unchanged since the file was read, so the merge keeps it.
TEST_F(RecordCommands, AMergeAfterAnyWriteKeepsBothChanges) {
    const int count = 140000;  // noted and hashed in slices on several threads
    const std::int32_t theirs = 130000;
    const std::int32_t mine = 10;
    struct Prelude {
        const char* name;
        std::function<void()> run;
    };
    auto save = [&](std::int32_t n, std::string text) {
        h.state.cfn = n;
        editor.content = std::move(text);
        return SAVECFN(h.state, h.ctx, ports());
    };
    const Prelude preludes[] = {
        {"nothing", [] {}},
        {"a save that failed",
         [&] {
             const ScopedFileStepHook fail([](FileStep step, const std::filesystem::path&) {
                 return step == FileStep::Write ? ENOSPC : 0;
             });
             EXPECT_FALSE(save(5, "Name 5\r\nnot written").fileWritten);
         }},
        {"a save the user declined after another program's change",
         [&] {
             writeFile(crm(), readFile(crm()) + "\r\n++++\r\nTheirs, then dropped");
             h.box.answers = {BoxAnswer::Cancel};
             EXPECT_FALSE(save(5, "Name 5\r\ndeclined").fileWritten);
             LOADCRMF(h.state, h.ctx);  // the file as it is now
             DISPLAYC(h.state, list);
         }},
        {"a save, then a failed delete",
         [&] {
             EXPECT_TRUE(save(7, "Name 7\r\nwritten").fileWritten);
             EXPECT_TRUE(save(8, "Name 8\r\nwritten").fileWritten);
             {
                 const ScopedFileStepHook fail([](FileStep step, const std::filesystem::path&) {
                     return step == FileStep::Rename ? EIO : 0;
                 });
                 h.state.cfn = 3;
                 EXPECT_FALSE(DELETECF(h.state, h.ctx, ports()).fileWritten);
             }
             EXPECT_TRUE(save(7, "Name 7\r\nchanged again").fileWritten);
         }},
        {"deletes and New",
         [&] {
             h.state.cfn = 2;
             EXPECT_TRUE(DELETECF(h.state, h.ctx, ports()).fileWritten);
             h.state.cfn = 20000;
             EXPECT_TRUE(DELETECF(h.state, h.ctx, ports()).fileWritten);
             ASSERT_TRUE(NEWCFN(h.state, h.ctx, ports()));
             EXPECT_TRUE(save(h.state.cfn, "Added\r\nby New").fileWritten);
         }},
        {"Save All, then a save that failed",
         [&] {
             SHOWALL(h.state, h.ctx, ports());
             editor.content += "\r\n++++\r\nAppended by Save All";
             h.box.answers = {BoxAnswer::Yes};
             ASSERT_TRUE(SAVEALL(h.state, h.ctx, ports()).fileWritten);
             const ScopedFileStepHook fail([](FileStep step, const std::filesystem::path&) {
                 return step == FileStep::Write ? ENOSPC : 0;
             });
             EXPECT_FALSE(save(6, "Name 6\r\nnot written after Save All").fileWritten);
         }},
    };
    struct Encoding {
        const char* name;
        std::string head;    // before the first record
        std::string accent;  // a letter beyond ASCII as the file holds it
    };
    const Encoding encodings[] = {
        {"UTF-8", "", "\xC3\xA9"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF", "\xC3\xA9"},
        {"Windows-1252", "", "\xE9"},
    };
    for (const Encoding& encoding : encodings) {
        for (const Prelude& prelude : preludes) {
            SCOPED_TRACE(testing::Message() << encoding.name << ", " << prelude.name);
            forgetRun();
            std::string file = encoding.head;
            for (int i = 1; i <= count; ++i) {
                file += (i == 1 ? "" : "\r\n++++\r\n") + ("Name " + std::to_string(i)) +
                        "\r\nnote " + std::to_string(i) + (i % 1000 == 3 ? encoding.accent : "");
            }
            start(file);
            list.focused = true;
            prelude.run();
            if (testing::Test::HasFatalFailure()) {
                return;
            }
            // What the merge must give: the table as it is, with both changes.
            std::vector<std::string> expected = test::recordsOf(h.state.table);
            ASSERT_GT(expected.size(), static_cast<std::size_t>(theirs));
            // Another program changes one record (ASCII, so alike in either encoding).
            const std::string was = "Name " + std::to_string(theirs) + "\r\nnote ";
            {
                std::string bytes = readFile(crm());
                const std::size_t at = bytes.find(was);
                ASSERT_NE(at, std::string::npos);
                bytes.insert(at + was.size(), "changed outside, ");
                writeFile(crm(), bytes);
            }
            const std::size_t theirIndex = [&] {
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    if (expected[i].starts_with(was)) {
                        return i;
                    }
                }
                return expected.size();
            }();
            ASSERT_LT(theirIndex, expected.size());
            expected[theirIndex].insert(was.size(), "changed outside, ");
            expected[static_cast<std::size_t>(mine) - 1] = "Name 10\r\nmine";
            h.box.answers = {BoxAnswer::Merge};
            EXPECT_TRUE(save(mine, "Name 10\r\nmine").fileWritten);
            const ContactVersion onDisk =
                readContactVersion(readFile(crm()), h.state.contactFileLineEnds);
            const std::vector<std::string> written = test::recordsOf(onDisk.records);
            ASSERT_EQ(written.size(), expected.size());
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < written.size() && wrong < 5; ++i) {
                if (written[i] != expected[i]) {
                    ADD_FAILURE() << "record " << i + 1 << ": \"" << written[i] << "\", not \""
                                  << expected[i] << "\"";
                    ++wrong;
                }
            }
            EXPECT_TRUE(test::recordsOf(h.state.table) == written);
        }
    }
}

TEST_F(RecordCommands, SaveRightAfterDeleteKeepsTheNextRecord) {
    start("A\r\n++++\r\nB\r\n++++\r\nC", 2);
    list.focused = true;
    DELETECF(h.state, h.ctx, ports());

    SAVECFN(h.state, h.ctx, ports());

    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(readFile(crm()), "A\r\n++++\r\nC");
}

TEST_F(RecordCommands, DeleteOfTheOnlyRecordLeavesNewEntryInTheTableOnly) {
    start("Solo\r\nbody", 1);
    list.focused = true;
    const int fills = list.fills;

    const CommandOutcome out = DELETECF(h.state, h.ctx, ports());

    EXPECT_FALSE(out.refusedUnreadFile);
    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"New Entry"}));
    EXPECT_EQ(h.state.cfn, 1);
    EXPECT_EQ(readFile(crm()), "Solo\r\nbody");
    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"Solo"}));
    EXPECT_EQ(list.fills, fills);
    EXPECT_EQ(editor.content, "Solo\r\nbody");
    EXPECT_TRUE(h.box.shown.empty());

    ensureBackupFolder(h.ctx);
    SAVEBACK(h.state, h.ctx);
    // The exit backup holds "New Entry"; the record's text was kept before it was emptied.
    const auto backups = test::listFolder(dir / kBackupFolder);
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(readFile(dir / kBackupFolder / backups[0]), "New Entry");
    EXPECT_EQ(backups[1], "deleted_03-07-2024_14.05.09.txt");
    EXPECT_EQ(readFile(dir / kBackupFolder / backups[1]), "Solo\r\nbody");
}

// Delete keeps the record it removes in a new backup/deleted_<date>_<time>.txt, byte for byte
// as crm.txt holds it (its encoding and line ends), next to a copy of that name already there
// instead of over it, and as private as crm.txt whatever the umask (run as an ordinary user).
TEST_F(RecordCommands, DeleteKeepsTheRemovedRecordInBackup) {
    const std::string name = "deleted_03-07-2024_14.05.09.txt";
    const struct {
        const char* label;
        std::string file;
        std::int32_t cfn;
        std::string kept;  // the copy's bytes
        bool nameTaken;    // a copy of that name is there already
        int contactMode;   // crm.txt's permission bits
        int copyMode;      // the copy's
    } cases[] = {
        {"CR LF", "A\r\none\r\n++++\r\nB\r\ntwo\r\n++++\r\nC", 2, "B\r\ntwo", false, 0600, 0600},
        {"LF", "A\none\n++++\nB\ntwo\nmore\n++++\nC", 2, "B\ntwo\nmore", false, 0644, 0644},
        {"Windows-1252", "A\r\n++++\r\nRen\xe9\x65 \x80 10\r\n++++\r\nC", 2, "Ren\xe9\x65 \x80 10",
         false, 0600, 0600},
        {"UTF-8", "A\r\n++++\r\nRen\xc3\xa9\x65 \xe2\x82\xac\r\n++++\r\nC", 2,
         "Ren\xc3\xa9\x65 \xe2\x82\xac", false, 0640, 0640},
        {"the last record", "A\r\n++++\r\nB\r\n++++\r\nC\r\nthree", 3, "C\r\nthree", true, 0600,
         0600},
        {"an executable crm.txt", "A\r\n++++\r\nB\r\n++++\r\nC", 2, "B", false, 0750, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir work;
        const int code = test::runInOpenFolderWithUmask022(work.path(), [&] {
            test::CoreHarness run(work.path());
            FakeList rows;
            FakeEditor text;
            test::writeFileWithMode(work / "crm.txt", c.file, c.contactMode);
            LOADCRMF(run.state, run.ctx);
            DISPLAYC(run.state, rows);
            ensureBackupFolder(run.ctx);
            if (c.nameTaken) {
                test::writeFile(work / kBackupFolder / name, "an earlier delete");
            }
            run.state.cfn = c.cfn;
            rows.focused = true;
            const CommandOutcome out = DELETECF(run.state, run.ctx, {text, rows});
            if (!out.fileWritten || !run.errorReport.reports.empty() || !run.box.shown.empty()) {
                return 1;  // not deleted, or a report or a question
            }
            const auto copy =
                work / kBackupFolder / (c.nameTaken ? "deleted_03-07-2024_14.05.09_2.txt" : name);
            if (readFile(copy) != c.kept) {
                return 2;
            }
            if (c.nameTaken && readFile(work / kBackupFolder / name) != "an earlier delete") {
                return 3;
            }
            if (fileModeOf(copy) != c.copyMode) {
                return 4;
            }
            return readFile(work / "crm.txt").find(c.kept) == std::string::npos ? 0 : 5;
        });
        EXPECT_EQ(code, 0) << "1: not deleted cleanly, 2: wrong copy, 3: a copy replaced, "
                              "4: wrong mode, 5: still in crm.txt";
    }
}

// A deleted record that backup/ cannot take (a file stands in its place) is not deleted: the
// failure is reported, and crm.txt, the table and the list stay as they were.
TEST_F(RecordCommands, ADeleteWhoseRecordCannotBeKeptDeletesNothing) {
    start("A\r\n++++\r\nB\r\n++++\r\nC", 2);
    writeFile(dir / kBackupFolder, "not a folder");
    list.focused = true;
    const CommandOutcome out = DELETECF(h.state, h.ctx, ports());
    EXPECT_TRUE(out.textNotKept);
    EXPECT_FALSE(out.fileWritten);
    EXPECT_EQ(h.errorReport.reports.size(), 1u);
    EXPECT_EQ(readFile(crm()), "A\r\n++++\r\nB\r\n++++\r\nC");
    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(rowPositions(list), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(h.state.cfn, 2);
}

// --- Whole-file writes that fail ------------------------------------------------------------

// The write fails part way (the file-size limit stands for a full disk): the report names the
// command, crm.txt stays whole, no temporary file is left, and the table stays as changed.
TEST_F(RecordCommands, FailedWritesKeepTheOldFileWhole) {
    const std::string big(4096, 'x');  // longer than the limit below
    struct Case {
        const char* procedure;
        std::vector<std::string> recordsAfter;
    };
    const Case cases[] = {
        {"SAVECFN", {"A", big}},
        {"SAVEALL", {"A", "B"}},  // the reload reads the old file back
        {"DELETECF", {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        start("A\r\n++++\r\nB", 2);
        const std::string procedure = c.procedure;
        editor.content = big;
        h.box.answers = {BoxAnswer::Yes};
        list.focused = true;
        if (procedure == "DELETECF") {
            h.state.table.append(big);  // the table left after the delete is too long
        }
        CommandOutcome out{.fileWritten = true};
        {
            test::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.ok());
            if (procedure == "SAVECFN") {
                out = SAVECFN(h.state, h.ctx, ports());
            } else if (procedure == "SAVEALL") {
                out = SAVEALL(h.state, h.ctx, ports());
            } else {
                out = DELETECF(h.state, h.ctx, ports());
            }
        }
        EXPECT_FALSE(out.fileWritten);
        EXPECT_EQ(h.errorReport.reports,
                  std::vector<std::string>{runtimeErrorText(err::kDiskFull, procedure)});
        EXPECT_EQ(readFile(crm()), "A\r\n++++\r\nB");
        // Delete made backup/ for the record it keeps, and took the copy back with the
        // record.
        const bool deletes = procedure == "DELETECF";
        EXPECT_EQ(test::listFolder(dir.path()),
                  (deletes ? std::vector<std::string>{"backup", "crm.txt"}
                           : std::vector<std::string>{"crm.txt"}));
        if (deletes) {
            EXPECT_TRUE(test::listFolder(dir / kBackupFolder).empty());
            std::filesystem::remove_all(dir / kBackupFolder);
        }
        EXPECT_EQ(test::recordsOf(h.state.table), c.recordsAfter);
        EXPECT_FALSE(h.state.contactFileUnread);
        h.errorReport.reports.clear();
    }
}

// --- A run whose load of crm.txt failed ------------------------------------------------------

TEST_F(RecordCommands, SaveInAnUnreadRunKeepsTheTextInMemoryOnly) {
    ASSERT_NO_FATAL_FAILURE(startUnread("On disk", {"A", "B"}, 2));
    editor.content = "Bee\r\nnote";

    const CommandOutcome out = SAVECFN(h.state, h.ctx, ports());

    EXPECT_TRUE(out.refusedUnreadFile);
    EXPECT_FALSE(out.fileWritten);
    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"A", "Bee\r\nnote"}));
    EXPECT_EQ(readFile(crm()), "On disk");
    ASSERT_EQ(h.box.shown.size(), 1u);
    EXPECT_EQ(h.box.shown[0].text, kUnreadFileMessage);
    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"A", "Bee"}));
}

// A delete cannot reach a file this run could not read, so it is refused whole: the table,
// the list and the editor keep matching crm.txt (and the exit backup keeps the record).
TEST_F(RecordCommands, DeleteInAnUnreadRunIsRefusedWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
        std::int32_t cfn;
    };
    const Case cases[] = {
        {"one of several", {"A", "B", "C"}, 2},
        {"the only record", {"Solo"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startUnread("On disk", c.records, c.cfn));
        list.focused = true;
        const std::vector<std::string> titles = rowTitles(list);
        const std::string shown = editor.content;

        const CommandOutcome out = DELETECF(h.state, h.ctx, ports());

        EXPECT_TRUE(out.refusedUnreadFile);
        EXPECT_FALSE(out.fileWritten);
        EXPECT_EQ(test::recordsOf(h.state.table), c.records);
        EXPECT_EQ(h.state.cfn, c.cfn);
        EXPECT_EQ(readFile(crm()), "On disk");
        ASSERT_EQ(h.box.shown.size(), 1u);
        EXPECT_EQ(h.box.shown[0].text, kUnreadFileMessage);
        EXPECT_EQ(rowTitles(list), titles);
        EXPECT_EQ(editor.content, shown);
        EXPECT_TRUE(h.state.contactFileUnread);
    }
}

TEST_F(RecordCommands, SaveAllInAnUnreadRunRefusesAfterYes) {
    ASSERT_NO_FATAL_FAILURE(startUnread("On disk", {"A", "B"}, 2));
    editor.content = "Everything\r\n++++\r\nnew";
    h.box.answers = {BoxAnswer::Yes};
    const int fills = list.fills;

    const CommandOutcome out = SAVEALL(h.state, h.ctx, ports());

    EXPECT_TRUE(out.refusedUnreadFile);
    ASSERT_EQ(h.box.shown.size(), 2u);
    EXPECT_EQ(h.box.shown[0].text, "Update All CRM Data?");
    EXPECT_EQ(h.box.shown[1].text, kUnreadFileMessage);
    EXPECT_EQ(readFile(crm()), "On disk");
    EXPECT_EQ(test::recordsOf(h.state.table), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(h.state.cfn, 2);
    EXPECT_EQ(list.fills, fills);
}

TEST_F(RecordCommands, SaveAllAnsweredNoInAnUnreadRunIsNoRefusal) {
    ASSERT_NO_FATAL_FAILURE(startUnread("On disk", {"A"}, 1));
    h.box.answers = {BoxAnswer::No};

    const CommandOutcome out = SAVEALL(h.state, h.ctx, ports());

    EXPECT_FALSE(out.refusedUnreadFile);
    EXPECT_EQ(h.box.shown.size(), 1u);
    EXPECT_EQ(readFile(crm()), "On disk");
}

}  // namespace
}  // namespace tw
