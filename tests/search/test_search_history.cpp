/*
 * Runs LOADCOMB and ADDSEARC on a real searchterms.txt in a temporary folder, with a fake search
 * box and a recorded error report. LOADCOMB reads the file into the state's history and fills the
 * box. ADDSEARC puts the state's search term on top, writes the file and loads it again, or leaves
 * the file alone when the term is among the first five lines. A load comes before an add, which
 * relies on the state the load left. The tests then compare the file, the box and the state, also
 * after failures and with two runs in one folder.
 */
#include "search/search_history.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/runtime_error.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tw {
namespace {

using Lines = std::vector<std::string>;

class SearchHistory : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir / "searchterms.txt"; }

    // Starts a fresh run over a file holding `content` (no file when nullopt).
    void start(const std::optional<std::string>& content) {
        // Without content the load must find no file, and an earlier case's file could otherwise
        // still be there.
        std::filesystem::remove(file());
        if (content) {
            test::writeFile(file(), *content);
        }
        // Reset before the load, because the load fills them: terms or reports left from an
        // earlier case could pass for this one's.
        box = {};
        h.state = {};
        h.errorReport.reports.clear();
        LOADCOMB(h.state, h.ctx, box);
    }

    // Submits a term as the window does: typed into the search box, then ADDSEARC.
    void submit(const std::string& term) {
        // ADDSEARC takes the term from the state; the box text is set as well so that a test can
        // see whether a reload replaced it.
        box.editText = term;
        h.state.searchTerm = term;
        ADDSEARC(h.state, h.ctx, box);
    }

    // Declared before h, which is built from its path: members are constructed in the order of
    // declaration.
    test::TempDir dir;
    test::CoreHarness h{dir.path()};
    test::FakeSearchBox box;
};

TEST_F(SearchHistory, FirstStartCreatesAnEmptyFileAndShowsTheDefaults) {
    start(std::nullopt);
    ASSERT_TRUE(std::filesystem::is_regular_file(file()));
    // The defaults are only in the state and the box at this point; they reach the file with the
    // first write.
    EXPECT_EQ(std::filesystem::file_size(file()), 0u);
    EXPECT_EQ(box.items, (Lines{"Texas", "Papua New Guinea"}));
    EXPECT_EQ(box.editText, "Texas");
    EXPECT_EQ(h.state.searchTerm, "Texas");
    EXPECT_EQ(h.state.history, "Texas\r\nPapua New Guinea");
    EXPECT_TRUE(h.errorReport.reports.empty());
}

TEST_F(SearchHistory, LoadTrimsTheEndsAndListsTheFirstFiveLines) {
    struct Case {
        const char* name;
        std::string file;
        std::string history;
        Lines items;
    };
    // Spaces, CR and LF are trimmed from the ends of the whole text, not of each line, so the
    // space after Dallas stays because CR LF and Texas follow it. A file that trims to nothing
    // gives one empty entry, unlike a file of zero bytes, which gives the defaults. The limit of
    // five applies to the box: the history keeps all seven lines.
    const std::vector<Case> cases = {
        {"only line ends and spaces: one empty entry, no defaults", "\r\n  \r\n \n\r", "", {""}},
        {"ends trimmed, inner spaces kept",
         "\r\n Dallas \r\nTexas\r\n\r\n ",
         "Dallas \r\nTexas",
         {"Dallas ", "Texas"}},
        {"a tab stops the trimming", "\tTab\r\n", "\tTab", {"\tTab"}},
        {"empty lines inside stay entries", "a\r\n\r\nb", "a\r\n\r\nb", {"a", "", "b"}},
        {"only CR LF splits lines", "a\nb\rc\r\nd", "a\nb\rc\r\nd", {"a\nb\rc", "d"}},
        {"at most five entries",
         "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7",
         "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7",
         {"1", "2", "3", "4", "5"}},
        {"a Windows-1252 file read as its characters",
         "\xE9t\xE9\r\nna\xEFve",
         "\u00E9t\u00E9\r\nna\u00EFve",
         {"\u00E9t\u00E9", "na\u00EFve"}},
        {"a UTF-8 file read as it is",
         "\u00E9t\u00E9\r\n\u738B",
         "\u00E9t\u00E9\r\n\u738B",
         {"\u00E9t\u00E9", "\u738B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.file);
        EXPECT_EQ(h.state.history, c.history);
        EXPECT_EQ(box.items, c.items);
        EXPECT_EQ(h.state.searchTerm, c.items.front());
        EXPECT_EQ(box.editText, c.items.front());
        EXPECT_EQ(test::readFile(file()), c.file) << "loading never writes";
    }
}

TEST_F(SearchHistory, AddPutsNewTermsOnTopAndSkipsTheFiveShown) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // before the run; nullopt: no file
        std::string term;
        std::optional<std::string> written;  // file afterwards; nullopt: left untouched
        Lines items;                         // search box afterwards
        std::string searchTerm;
    };
    const std::string six = "a\r\nb\r\nc\r\nd\r\ne\r\nf";
    // The written texts equal the term, CR LF and the history joined and then trimmed as a whole.
    // So " Paris" over Dallas loses its space, "Paris " keeps it, and "Paris " over an empty
    // history loses it along with the CR LF. An empty term adds only a CR LF, which is trimmed
    // away. The accented literal is split because \x takes every hex digit that follows and would
    // swallow the c of "cole".
    const std::vector<Case> cases = {
        {"defaults hold the term in another case",
         "",
         "TEXAS",
         std::nullopt,
         {"Texas", "Papua New Guinea"},
         "TEXAS"},
        {"new term over the defaults",
         "",
         "Dallas",
         "Dallas\r\nTexas\r\nPapua New Guinea",
         {"Dallas", "Texas", "Papua New Guinea"},
         "Dallas"},
        {"first start without a file",
         std::nullopt,
         "Dallas",
         "Dallas\r\nTexas\r\nPapua New Guinea",
         {"Dallas", "Texas", "Papua New Guinea"},
         "Dallas"},
        {"fifth line counts as shown", six, "E", std::nullopt, {"a", "b", "c", "d", "e"}, "E"},
        {"sixth line is added again", six, "F", "F\r\n" + six, {"F", "a", "b", "c", "d"}, "F"},
        {"only whole lines count",
         "Texas\r\nDallas",
         "Texa",
         "Texa\r\nTexas\r\nDallas",
         {"Texa", "Texas", "Dallas"},
         "Texa"},
        {"accented letters compare without case (Windows-1252 file)",
         "\xC9"
         "cole",
         "\u00E9COLE",
         std::nullopt,
         {"\u00C9cole"},
         "\u00E9COLE"},
        {"empty term rewrites the history unchanged",
         "Dallas\r\nTexas",
         "",
         "Dallas\r\nTexas",
         {"Dallas", "Texas"},
         "Dallas"},
        {"empty term writes the defaults to an empty file",
         "",
         "",
         "Texas\r\nPapua New Guinea",
         {"Texas", "Papua New Guinea"},
         "Texas"},
        {"empty term equals an empty line among the five",
         "a\r\n\r\nb",
         "",
         std::nullopt,
         {"a", "", "b"},
         ""},
        {"leading space is trimmed away",
         "Dallas",
         " Paris",
         "Paris\r\nDallas",
         {"Paris", "Dallas"},
         "Paris"},
        {"trailing space stays inside the text",
         "Dallas",
         "Paris ",
         "Paris \r\nDallas",
         {"Paris ", "Dallas"},
         "Paris "},
        {"trailing space goes when the term is the only line",
         " \r\n ",
         "Paris ",
         "Paris",
         {"Paris"},
         "Paris"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.file);
        // Read after the start, whose load clears the box too, so that the difference counts the
        // submit alone.
        const int clearsBefore = box.clears;
        submit(c.term);
        EXPECT_TRUE(h.errorReport.reports.empty());
        EXPECT_EQ(h.state.searchTerm, c.searchTerm);
        EXPECT_EQ(box.items, c.items);
        if (c.written) {
            EXPECT_EQ(test::readFile(file()), *c.written);
            EXPECT_EQ(box.clears, clearsBefore + 1) << "reloaded";
            // The reload puts the first line into the edit field, so an empty term over Dallas and
            // Texas ends as Dallas.
            EXPECT_EQ(box.editText, c.searchTerm);
        } else {
            EXPECT_EQ(test::readFile(file()), c.file.value_or(""));
            EXPECT_EQ(box.clears, clearsBefore) << "not reloaded";
            EXPECT_EQ(box.editText, c.term) << "keeps what the user typed";
        }
    }
}

TEST_F(SearchHistory, DuplicatesOfNonAsciiTermsFoldAsTheFilesEncodingFoldsThem) {
    struct Case {
        const char* name;
        std::string file;
        std::string term;
        std::optional<std::string> written;  // nullopt: a duplicate, the file untouched
    };
    const std::vector<Case> cases = {
        {"UTF-8 Polish", "\u0141ucja\r\nTexas", "\u0142UCJA", std::nullopt},
        {"UTF-8 Cyrillic", "\u0410\u043B\u0435\u043A\u0441\u0435\u0439",
         "\u0410\u041B\u0415\u041A\u0421\u0415\u0419", std::nullopt},
        {"UTF-8 Greek: the accent counts", "\u0391\u03B8\u03AE\u03BD\u03B1",
         "\u0391\u0398\u0397\u039D\u0391",
         "\u0391\u0398\u0397\u039D\u0391\r\n\u0391\u03B8\u03AE\u03BD\u03B1"},
        {"UTF-8 sharp s is not ss", "Stra\u00DFe", "STRASSE", "STRASSE\r\nStra\u00DFe"},
        {"UTF-8 micro sign and mu", "\u00B5", "\u039C", std::nullopt},
        {"Windows-1252 Latin-1 capitals", "M\xFCller", "M\u00DCLLER", std::nullopt},
        {"Windows-1252 micro sign and mu differ", "\xB5", "\u039C", "\u039C\r\n\u00B5"},
        {"Windows-1252 takes a term it can hold in Windows-1252", "M\xFCller", "\u20AC",
         "\x80\r\nM\xFCller"},
        {"Windows-1252 becomes UTF-8 for a term it cannot hold", "Z\xFCrich", "\u738B",
         "\u738B\r\nZ\u00FCrich"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.file);
        submit(c.term);
        EXPECT_TRUE(test::readFile(file()) == c.written.value_or(c.file));
    }
}

TEST_F(SearchHistory, RepeatedAddsKeepEveryTermNewestFirst) {
    start(std::nullopt);
    for (const char* term : {"one", "two", "three", "four", "five", "six"}) {
        submit(term);
    }
    EXPECT_EQ(test::readFile(file()),
              "six\r\nfive\r\nfour\r\nthree\r\ntwo\r\none\r\nTexas\r\nPapua New Guinea");
    EXPECT_EQ(box.items, (Lines{"six", "five", "four", "three", "two"}));
    submit("Texas");  // line 7 now: added again
    EXPECT_EQ(box.items.front(), "Texas");
    // rfind from position 0 can match only at the very start, so this checks for a prefix.
    EXPECT_EQ(test::readFile(file()).rfind("Texas\r\nsix\r\n", 0), 0u);
}

// The defaults shown after a failed load never replace the terms in the file, even once the
// file could be written again.
TEST_F(SearchHistory, LockedFileIsReportedAndTheDefaultsAreUsedInMemoryOnly) {
    // Written directly, because start() would load the file before the lock is held and the
    // history would count as read.
    test::writeFile(file(), "Dallas\r\nParis");
    {
        test::HeldLock lock(file());
        ASSERT_TRUE(lock.locked());
        LOADCOMB(h.state, h.ctx, box);
    }
    ASSERT_EQ(h.errorReport.reports.size(), 1u);
    EXPECT_EQ(h.errorReport.reports[0], runtimeErrorText(err::kPermissionDenied, "LOADCOMB"));
    EXPECT_EQ(box.items, (Lines{"Texas", "Papua New Guinea"}));
    EXPECT_EQ(h.state.searchTerm, "Texas");
    EXPECT_EQ(test::readFile(file()), "Dallas\r\nParis");

    // This submit makes up for the failed load: it reads the file and drops Rome. Adding Rome to
    // the history in memory, which holds the defaults, would have replaced Dallas and Paris in the
    // file.
    submit("Rome");  // the lock is gone now

    EXPECT_EQ(h.errorReport.reports.size(), 1u) << "nothing failed this time";
    EXPECT_EQ(test::readFile(file()), "Dallas\r\nParis");
    EXPECT_EQ(box.items, (Lines{"Dallas", "Paris"})) << "reloaded from the file";
    EXPECT_EQ(h.state.searchTerm, "Dallas");

    submit("Rome");  // the history has been read now: the term is added
    EXPECT_EQ(test::readFile(file()), "Rome\r\nDallas\r\nParis");
    EXPECT_EQ(box.items, (Lines{"Rome", "Dallas", "Paris"}));
}

TEST_F(SearchHistory, AddAfterALoadThatFoundNoFileWritesAsUsual) {
    // The working folder was missing at the load, so there were no terms to lose.
    test::CoreHarness gone(dir / "gone");
    // The folder does not exist yet, so the load can neither read the file nor create it.
    LOADCOMB(gone.state, gone.ctx, box);
    ASSERT_EQ(gone.errorReport.reports.size(), 1u);
    // The flag is for a file whose terms could not be read. A missing folder holds none, so the
    // next add writes at once instead of reloading first, as it does after a lock.
    EXPECT_FALSE(gone.state.historyFileUnread);
    std::filesystem::create_directory(dir / "gone");

    gone.state.searchTerm = "Rome";
    ADDSEARC(gone.state, gone.ctx, box);

    EXPECT_EQ(gone.errorReport.reports.size(), 1u);
    EXPECT_EQ(test::readFile(dir / "gone" / "searchterms.txt"),
              "Rome\r\nTexas\r\nPapua New Guinea");
}

TEST_F(SearchHistory, FailedWriteIsReportedAndTheTermIsLost) {
    // The load succeeds before the lock is taken, so it is the write that fails and not the first
    // read.
    start("Dallas\r\nParis");
    {
        test::HeldLock lock(file());
        ASSERT_TRUE(lock.locked());
        submit("Rome");
    }
    // Both reports come from the one submit: the write fails, then the reload after it fails too,
    // in this order.
    ASSERT_EQ(h.errorReport.reports.size(), 2u);
    EXPECT_EQ(h.errorReport.reports[0], runtimeErrorText(err::kPermissionDenied, "ADDSEARC"));
    EXPECT_EQ(h.errorReport.reports[1], runtimeErrorText(err::kPermissionDenied, "LOADCOMB"));
    EXPECT_EQ(test::readFile(file()), "Dallas\r\nParis");
    // The reload could not read the file either, so the defaults are shown.
    EXPECT_EQ(box.items, (Lines{"Texas", "Papua New Guinea"}));

    LOADCOMB(h.state, h.ctx, box);
    EXPECT_EQ(box.items, (Lines{"Dallas", "Paris"})) << "the new term was not kept";
}

// Two runs in one folder, as two windows: each one's terms stay in the file whichever adds
// last, and the search box shows the file's first five lines after a search.
TEST_F(SearchHistory, TermsOfAnotherRunInTheSameFolderStay) {
    struct Step {
        bool second;  // made in the second run
        std::string term;
        std::string file;  // afterwards
        Lines items;       // that run's search box afterwards
        std::string editText;
    };
    struct Case {
        const char* name;
        std::string file;  // before both runs start
        std::vector<Step> steps;
    };
    // An add works on the file as it is now, not as the run loaded it. In the third case the first
    // run still shows e as its fifth line, but f has pushed it to line six, so e is added again.
    // BETA matches the other run's beta: the file stays, the box is refilled, and the edit field
    // keeps the typed text. After the removal the defaults return below Rome, while Dallas and
    // Paris do not.
    const std::vector<Case> cases = {
        {"each adds in turn",
         "",
         {{false,
           "alpha",
           "alpha\r\nTexas\r\nPapua New Guinea",
           {"alpha", "Texas", "Papua New Guinea"},
           "alpha"},
          {true,
           "beta",
           "beta\r\nalpha\r\nTexas\r\nPapua New Guinea",
           {"beta", "alpha", "Texas", "Papua New Guinea"},
           "beta"},
          {false,
           "gamma",
           "gamma\r\nbeta\r\nalpha\r\nTexas\r\nPapua New Guinea",
           {"gamma", "beta", "alpha", "Texas", "Papua New Guinea"},
           "gamma"}}},
        {"the other run's term is searched again: shown, not added twice",
         "Dallas",
         {{true, "beta", "beta\r\nDallas", {"beta", "Dallas"}, "beta"},
          {false, "BETA", "beta\r\nDallas", {"beta", "Dallas"}, "BETA"}}},
        {"a term the other run pushed out of the five is added again",
         "a\r\nb\r\nc\r\nd\r\ne",
         {{true, "f", "f\r\na\r\nb\r\nc\r\nd\r\ne", {"f", "a", "b", "c", "d"}, "f"},
          {false, "e", "e\r\nf\r\na\r\nb\r\nc\r\nd\r\ne", {"e", "f", "a", "b", "c"}, "e"}}},
        {"the file removed by another program counts as emptied",
         "Dallas\r\nParis",
         {{true, "", "", {}, ""},  // removed, see below
          {false,
           "Rome",
           "Rome\r\nTexas\r\nPapua New Guinea",
           {"Rome", "Texas", "Papua New Guinea"},
           "Rome"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.file);
        // Loaded before the first step, so both runs begin with the same history.
        test::CoreHarness other{dir.path()};
        test::FakeSearchBox otherBox;
        LOADCOMB(other.state, other.ctx, otherBox);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.term);
            // An empty term stands for another program removing the file: neither run acts, and
            // the step's other fields are not used.
            if (step.term.empty()) {
                std::filesystem::remove(file());
                continue;
            }
            test::CoreHarness& run = step.second ? other : h;
            test::FakeSearchBox& runBox = step.second ? otherBox : box;
            runBox.editText = step.term;
            run.state.searchTerm = step.term;
            ADDSEARC(run.state, run.ctx, runBox);
            EXPECT_EQ(test::readFile(file()), step.file);
            EXPECT_EQ(runBox.items, step.items);
            EXPECT_EQ(runBox.editText, step.editText);
            EXPECT_EQ(run.state.searchTerm, step.editText);
        }
        EXPECT_TRUE(h.errorReport.reports.empty());
        EXPECT_TRUE(other.errorReport.reports.empty());
    }
}

// Its own write is what the run last read: a search after it reads nothing again, so a term
// typed in another case than a shown one leaves the box as it is.
TEST_F(SearchHistory, NoRereadAfterTheRunsOwnWrite) {
    start("Dallas");
    submit("Rome");
    // Taken after the first submit, whose write refills the box, so that only the second submit is
    // measured.
    const int clears = box.clears;
    submit("ROME");
    EXPECT_EQ(box.clears, clears) << "the search box was not refilled";
    EXPECT_EQ(box.editText, "ROME");
    EXPECT_EQ(test::readFile(file()), "Rome\r\nDallas");
}

// The history holds the user's words: run as an ordinary user with umask 022 (root ignores
// permission bits), searchterms.txt ends as private as crm.txt, whether the start creates it,
// a search writes it or an older run left it readable by everyone.
TEST_F(SearchHistory, TheHistoryIsAsPrivateAsTheContactFile) {
    struct Case {
        const char* name;
        int contactMode;  // -1: no crm.txt
        int historyMode;  // -1: no searchterms.txt before the start
        int expected;     // searchterms.txt's bits after the start and after a search
    };
    // The expected bits are those the file already has, or 0644 for a new one, limited to the bits
    // of crm.txt and stripped of execute bits. So 0666 beside 0640 gives 0640, 0600 beside 0644
    // stays 0600, and 0755 beside 0700 gives 0700, then 0600 without execute. With no crm.txt
    // nothing limits the 0644.
    const Case cases[] = {
        {"created beside a private crm.txt", 0600, -1, 0600},
        {"written beside a private crm.txt", 0600, 0600, 0600},
        {"left open by an older run", 0600, 0644, 0600},
        {"left open to the group", 0640, 0666, 0640},
        {"beside a crm.txt readable by all", 0644, -1, 0644},
        {"more private than crm.txt stays so", 0644, 0600, 0600},
        {"without a crm.txt: the umask", -1, -1, 0644},
        {"beside an executable crm.txt: not executable", 0755, -1, 0644},
        {"left executable beside an executable crm.txt", 0700, 0755, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir work;
        const auto terms = work / "searchterms.txt";
        // Each check returns its own number at the first failure, so the code tells which step
        // went wrong.
        const int code = test::runInOpenFolderWithUmask022(work.path(), [&] {
            test::writeFileWithMode(work / "crm.txt", "Ada\r\n++++\r\nTobin", c.contactMode);
            test::writeFileWithMode(terms, "Rome\r\nDallas", c.historyMode);
            test::CoreHarness run(work.path());
            test::FakeSearchBox searchBox;
            LOADCOMB(run.state, run.ctx, searchBox);
            // Checked after the load alone, since a file left open has to be narrowed even if no
            // search follows.
            if (fileModeOf(terms) != c.expected) {
                return 1;
            }
            // Oslo is in neither the file nor the defaults, so the add has to write; a duplicate
            // would leave the file untouched and the checks below would say nothing about writing.
            run.state.searchTerm = "Oslo";
            ADDSEARC(run.state, run.ctx, searchBox);
            if (test::readFile(terms).rfind("Oslo\r\n", 0) != 0) {
                return 2;  // the search did not write the file
            }
            // The write must not bring wider bits back after the start has narrowed them.
            if (fileModeOf(terms) != c.expected) {
                return 3;
            }
            return run.errorReport.reports.empty() ? 0 : 4;
        });
        EXPECT_EQ(code, 0) << "1: wrong mode after the start, 2: not written, 3: wrong mode "
                              "after the search, 4: an error was reported";
    }
}

}  // namespace
}  // namespace tw
