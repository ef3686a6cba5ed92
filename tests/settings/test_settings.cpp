/*
 * Checks how settings are saved to and loaded from an ini file, and which file that is. SETTINGS
 * takes an action name and carries values between the program state, the window and the file found
 * through the context. The fixture gives each test its own temporary folder, a harness on it and a
 * fake window that counts moves and resizes. Tests write a file and look at what "get" puts in
 * state and window, or set those two, call "save" and compare the file. The number, path and
 * location helpers are also tested directly, without the fixture.
 */
#include "settings/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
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

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

class Settings : public ::testing::Test {
protected:
    Settings() {
        // Values unlike every default, so a test sees which ones "get" replaced.
        h.state.findTerm = u"old";
        // 7 is neither a default nor a value the two window flags take on a save, so a 7 that
        // remains shows that an action left the field alone.
        h.state.cfn = 7;
        h.state.mute = 7;
        h.state.minimized = 7;
        h.state.maximized = 7;
        h.state.backupNumber = 7;
    }

    // The harness's executable is <dir>/tarnwick.
    std::filesystem::path iniFile() const { return dir / "tarnwick.ini"; }

    // Keep this before the harness: members are initialised in the order of declaration, and the
    // harness takes its path. Destruction runs the other way, so the folder also outlives the
    // harness.
    test::TempDir dir;
    test::CoreHarness h{dir.path()};
    test::FakeSettingsWindow window;
};

// With no file the window is resized but not moved, so 50 and 60 are simply where the fake window
// starts. CFN is the one number here whose default is not 0.
TEST_F(Settings, GetWithoutAFileSizesTheWindowAndTakesTheDefaults) {
    SETTINGS("get", h.state, h.ctx, window);
    EXPECT_EQ(window.resizes, 1);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 800);
    EXPECT_EQ(window.moves, 0);
    EXPECT_EQ(window.left, 50);
    EXPECT_EQ(window.top, 60);
    EXPECT_EQ(h.state.findTerm, u"TWC");
    EXPECT_EQ(h.state.minimized, 0);
    EXPECT_EQ(h.state.maximized, 0);
    EXPECT_EQ(h.state.cfn, 1);
    EXPECT_EQ(h.state.mute, 0);
    EXPECT_EQ(h.state.backupNumber, 0);
    EXPECT_FALSE(std::filesystem::exists(iniFile())) << "reading must not create the file";
    EXPECT_TRUE(h.errorReport.reports.empty());
}

// Once the file gives a width, the missing Left and Top count as 0 and the window is moved there,
// unlike the case without a file. The missing Height still falls back to 800, not 0.
TEST_F(Settings, GetWithOnlyAWidthMovesToTheOrigin) {
    test::writeFile(iniFile(), "[All]\nWidth= 1024\n");
    SETTINGS("get", h.state, h.ctx, window);
    EXPECT_EQ(window.width, 1024);
    EXPECT_EQ(window.height, 800);
    EXPECT_EQ(window.moves, 1);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    EXPECT_EQ(h.state.findTerm, u"TWC");
    EXPECT_EQ(h.state.cfn, 1);
    EXPECT_EQ(h.state.backupNumber, 0);
}

// The values mix no blank, one blank and trailing blanks or tabs after the equals sign. Blanks
// around the find term are dropped but the one inside it stays, so "  find me  " reads as "find
// me".
TEST_F(Settings, GetReadsEveryKeyWithEitherLineEnd) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        std::string text = "[All]";
        for (const char* line :
             {"Left=-8", "Top= 12", "Width= 640", "Height=480 \t", "RESearchTerm=  find me  ",
              "Minimized= 1", "Maximized= 1", "CFN=", "Mute= 1", "BackupNumber= 42"}) {
            // The line end goes in front of each key and once more after the loop, so the header
            // and every key end in the same way and no blank line arises.
            text.append(eol).append(line);
        }
        text.append(eol);
        test::writeFile(iniFile(), text);
        // A fresh window keeps the LF round's size and place from satisfying the checks of the CR
        // LF round.
        window = {};
        SETTINGS("get", h.state, h.ctx, window);
        EXPECT_EQ(window.width, 640);
        EXPECT_EQ(window.height, 480);
        EXPECT_EQ(window.left, -8);
        EXPECT_EQ(window.top, 12);
        EXPECT_EQ(h.state.findTerm, u"find me");
        EXPECT_EQ(h.state.minimized, 1);
        EXPECT_EQ(h.state.maximized, 1);
        // An empty value differs from a missing key: "CFN=" gives 0, while a file without CFN
        // gives the default 1.
        EXPECT_EQ(h.state.cfn, 0) << "a present but empty value reads as 0";
        EXPECT_EQ(h.state.mute, 1);
        EXPECT_EQ(h.state.backupNumber, 42);
    }
}

// CFN stands only under [Other], so it must come out as its default 1 and not as 5. Mute is found
// although the header is written [all].
TEST_F(Settings, GetTakesOnlyTheAllSection) {
    test::writeFile(iniFile(), "[Other]\nCFN= 5\n[all]\nMute= 3\n");
    SETTINGS("get", h.state, h.ctx, window);
    EXPECT_EQ(h.state.cfn, 1);
    EXPECT_EQ(h.state.mute, 3) << "section and key names ignore case, as profile files do";
}

TEST(SettingsText, TextToNumberRoundsHalvesToEvenAndClamps) {
    struct Case {
        std::string text;
        std::int32_t number;
    };
    // Reading skips leading white space and stops at the first character that cannot continue a
    // plain decimal number, so "1e3" and "1,5" give 1 and "- 5" gives 0. Exact halves go to the
    // even neighbour: 2.5 gives 2 and 3.5 gives 4, but 2.50001 is past the half and gives 3.
    // Results outside 32 bits stop at the nearest limit. The 400 nines exceed even the range of a
    // double, so an overflow on the way must clamp too.
    const std::vector<Case> cases = {
        {"2.5", 2},
        {"3.5", 4},
        {"abc", 0},
        {"7xyz", 7},
        {" \t\r\n7xyz", 7},
        {"", 0},
        {"   ", 0},
        {"800", 800},
        {" 800", 800},
        {"-8", -8},
        {"+12", 12},
        {"-2.5", -2},
        {"-3.5", -4},
        {"0.5", 0},
        {"1.5", 2},
        {"2.5000", 2},
        {"2.50001", 3},
        {"2.4999", 2},
        {"-2.6", -3},
        {".7", 1},
        {"12.", 12},
        {"1e3", 1},
        {"1,5", 1},
        {"- 5", 0},
        {"-", 0},
        {"007", 7},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"2147483647.5", kMax},
        {"-2147483648", kMin},
        {"-2147483649", kMin},
        {"99999999999", kMax},
        {"-99999999999", kMin},
        {std::string(400, '9'), kMax},
    };
    for (const auto& c : cases) {
        // The quotes make empty texts and leading blanks visible in a failure message.
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(settingsTextToNumber(c.text), c.number);
    }
}

// The blank stands where a minus sign would, and zero gets one too. kMin has no positive
// counterpart in 32 bits, so code that negates before printing would overflow on it.
TEST(SettingsText, NumberToTextHasALeadingSpaceUnlessNegative) {
    EXPECT_EQ(settingsNumberToText(800), " 800");
    EXPECT_EQ(settingsNumberToText(0), " 0");
    EXPECT_EQ(settingsNumberToText(-8), "-8");
    EXPECT_EQ(settingsNumberToText(kMax), " 2147483647");
    EXPECT_EQ(settingsNumberToText(kMin), "-2147483648");
}

// Only a dot in the last path component counts: in /opt/v1.2/tarnwick the folder's dot is left
// alone and .ini is appended. For .hidden the leading dot is the last dot, which leaves an empty
// name and gives .ini; std::filesystem's replace_extension would give .hidden.ini instead.
TEST(SettingsPath, NameUpToTheLastDotPlusIni) {
    struct Case {
        std::string executable;
        std::string ini;
    };
    const std::vector<Case> cases = {
        {"/opt/tw/Tarnwick.exe", "/opt/tw/Tarnwick.ini"},
        {"/opt/tw/tarnwick", "/opt/tw/tarnwick.ini"},
        {"/opt/v1.2/tarnwick.bin.exe", "/opt/v1.2/tarnwick.bin.ini"},
        {"/opt/v1.2/tarnwick", "/opt/v1.2/tarnwick.ini"},
        {"/x/.hidden", "/x/.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(settingsFilePath(c.executable), std::filesystem::path(c.ini));
    }
    // The path is only computed and never created, so a folder name longer than common file
    // systems accept does no harm here.
    const std::string longFolder = "/" + std::string(300, 'd');
    EXPECT_EQ(settingsFilePath(longFolder + "/tarnwick"),
              std::filesystem::path(longFolder + "/tarnwick.ini"))
        << "long paths are not cut";
}

// A program under /usr writes its settings in the user's folder even where it may write beside
// itself (run as root), and never in a portable copy's place.
TEST(SettingsLocation, AProgramInstalledUnderUsrNeverWritesBesideItself) {
    test::TempDir dir;
    const auto config = dir / "config";
    // Every path counts as writable, so only the rule for /usr can send the settings to the
    // configuration folder.
    const auto anything = [](const std::filesystem::path&) { return true; };
    // The made-up name makes it unlikely that the test machine has an ini file beside it, which
    // could change where the settings are read.
    for (const char* exe : {"/usr/bin/tarnwick-absent", "/usr/local/bin/tarnwick-absent",
                            "/usr/games/../bin/tarnwick-absent"}) {
        SCOPED_TRACE(exe);
        const SettingsLocation at = settingsLocation(exe, config, anything);
        EXPECT_EQ(at.write, config / "tarnwick-absent.ini");
        EXPECT_EQ(at.read, config / "tarnwick-absent.ini");
    }
    // The counterpart outside /usr: the same answer from the predicate now puts the file beside
    // the executable. The opt folder is not created, so the predicate's word is enough.
    const auto portable = dir / "opt" / "tarnwick";
    EXPECT_EQ(settingsLocation(portable, config, anything).write, dir / "opt" / "tarnwick.ini");
}

// Where the settings are read and written, by what exists and what the user may write.
TEST(SettingsLocation, BesideTheExecutableWhenWritableElseTheUsersConfigurationFolder) {
    // The state of the ini file beside the executable. ReadOnly means that the file exists but is
    // not listed as writable.
    enum Beside { Absent, Writable, ReadOnly };
    struct Case {
        const char* name;
        Beside besideFile;
        bool folderWritable;
        bool userCopy;
        bool readsBeside;
        bool writesBeside;
    };
    // Reading and writing differ in one row only: a read-only file beside the executable supplies
    // the values on the first run, while the save goes to the user's folder. Once the user copy
    // exists it is read instead, or the saved values would never come back. A writable place
    // beside the executable wins even when a user copy exists.
    const std::vector<Case> cases = {
        {"file writable", Writable, false, true, true, true},
        {"file writable, folder writable", Writable, true, false, true, true},
        {"file read-only, first run", ReadOnly, true, false, true, false},
        {"file read-only, user copy exists", ReadOnly, true, true, false, false},
        {"no file, folder writable (portable)", Absent, true, true, true, true},
        {"no file, folder read-only", Absent, false, false, false, false},
        {"no file, folder read-only, user copy exists", Absent, false, true, false, false},
    };
    // The writable test cannot be taken from file modes: CI runs as root, who may write
    // anything. The cases name what is writable instead.
    static std::vector<std::filesystem::path> writablePaths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto bin = dir / "bin";
        const auto config = dir / "config" / "org.example.App";
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(config);
        // The list is static, which lets the lambda below use it without a capture, so it would
        // otherwise still hold the previous case's paths.
        writablePaths.clear();
        if (c.besideFile != Absent) {
            test::writeFile(bin / "tarnwick.ini", "[All]\n");
        }
        if (c.besideFile == Writable) {
            writablePaths.push_back(bin / "tarnwick.ini");
        }
        if (c.folderWritable) {
            writablePaths.push_back(bin);
        }
        if (c.userCopy) {
            test::writeFile(config / "tarnwick.ini", "[All]\n");
        }
        const SettingsLocation at =
            settingsLocation(bin / "tarnwick", config, [](const std::filesystem::path& p) {
                return std::find(writablePaths.begin(), writablePaths.end(), p) !=
                       writablePaths.end();
            });
        EXPECT_EQ(at.read, c.readsBeside ? bin / "tarnwick.ini" : config / "tarnwick.ini");
        EXPECT_EQ(at.write, c.writesBeside ? bin / "tarnwick.ini" : config / "tarnwick.ini");
    }
}

// An empty configuration path leaves no other place to choose, so the answer is beside the
// executable even though the predicate refuses every path.
TEST(SettingsLocation, WithoutAConfigurationFolderAlwaysBesideTheExecutable) {
    const SettingsLocation at = settingsLocation(
        "/nonexistent/bin/tarnwick", {}, [](const std::filesystem::path&) { return false; });
    EXPECT_EQ(at.read, std::filesystem::path("/nonexistent/bin/tarnwick.ini"));
    EXPECT_EQ(at.write, std::filesystem::path("/nonexistent/bin/tarnwick.ini"));
}

// An executable folder nobody can write (here: one that does not exist) sends the settings to
// the user's configuration folder, created on the first save, and the next start reads them.
TEST_F(Settings, SaveCreatesTheUsersConfigurationFolderAndGetReadsItBack) {
    h.ctx.executablePath = dir / "missing" / "tarnwick";
    h.ctx.userConfigDir = dir / "config" / "org.example.App";
    window.left = 10;
    window.top = 20;
    window.width = 640;
    window.height = 480;
    h.state.backupNumber = 3;
    SETTINGS("save", h.state, h.ctx, window);
    EXPECT_TRUE(h.errorReport.reports.empty());
    // Only the configuration folder may be created; the save must not make the executable's
    // missing folder to get its file written.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    ASSERT_TRUE(std::filesystem::exists(h.ctx.userConfigDir / "tarnwick.ini"));

    // Clearing the number and using a new window means that the 3 and the placement below can only
    // come from the file.
    h.state.backupNumber = 0;
    test::FakeSettingsWindow next;
    SETTINGS("get", h.state, h.ctx, next);
    EXPECT_EQ(h.state.backupNumber, 3);
    EXPECT_EQ(next.width, 640);
    EXPECT_EQ(next.height, 480);
    EXPECT_EQ(next.left, 10);
    EXPECT_EQ(next.top, 20);
}

// Repeats a few conversions through a real file, to show that "get" uses the same rounding and
// clamping as the text helper. Note that "abc" gives 0 and not the default 1, because the key is
// present.
TEST_F(Settings, NumericKeysReadThroughTheFile) {
    struct Case {
        const char* value;
        std::int32_t cfn;
    };
    for (const Case& c : {Case{"2.5", 2}, Case{"3.5", 4}, Case{"abc", 0}, Case{"7xyz", 7},
                          Case{"99999999999", kMax}, Case{"-99999999999", kMin}}) {
        SCOPED_TRACE(c.value);
        test::writeFile(iniFile(), std::string("[All]\nCFN=") + c.value + "\n");
        SETTINGS("get", h.state, h.ctx, window);
        EXPECT_EQ(h.state.cfn, c.cfn);
    }
}

// Pins the file byte for byte: the header, the key order, LF line ends, a blank before numbers
// that are not negative and none before the find term. The two flags come from the window, not
// from the state, which still holds 7 before the call and is updated by it.
TEST_F(Settings, SaveWritesTheTenKeysInOrder) {
    window.left = 120;
    window.top = 80;
    window.width = 800;
    window.height = 800;
    window.maximized = true;
    h.state.findTerm = u"texas";
    h.state.cfn = 3;
    h.state.mute = 0;
    h.state.backupNumber = 12;

    SETTINGS("save", h.state, h.ctx, window);

    EXPECT_EQ(test::readFile(iniFile()),
              "[All]\n"
              "Left= 120\n"
              "Top= 80\n"
              "Width= 800\n"
              "Height= 800\n"
              "RESearchTerm=texas\n"
              "Minimized= 0\n"
              "Maximized= 1\n"
              "CFN= 3\n"
              "Mute= 0\n"
              "BackupNumber= 12\n");
    EXPECT_EQ(h.state.maximized, 1);
    EXPECT_EQ(h.state.minimized, 0);
    EXPECT_TRUE(h.errorReport.reports.empty());
}

// The minus sign takes the place of the blank, and an empty find term still gets its line, with
// nothing after the equals sign.
TEST_F(Settings, SaveWritesNegativesWithoutASpaceAndEmptyFindTerms) {
    window.left = -8;
    window.top = -3;
    window.width = 1000;
    window.height = 600;
    window.minimized = true;
    h.state.findTerm = u"";
    h.state.cfn = -1;
    h.state.mute = 1;
    h.state.backupNumber = kMax;

    SETTINGS("save", h.state, h.ctx, window);

    EXPECT_EQ(test::readFile(iniFile()),
              "[All]\n"
              "Left=-8\n"
              "Top=-3\n"
              "Width= 1000\n"
              "Height= 600\n"
              "RESearchTerm=\n"
              "Minimized= 1\n"
              "Maximized= 0\n"
              "CFN=-1\n"
              "Mute= 1\n"
              "BackupNumber= 2147483647\n");
    EXPECT_EQ(h.state.minimized, 1);
    EXPECT_EQ(h.state.maximized, 0);
}

// A save does not merge: the note, the other section and the unknown key Extra all go, and the CR
// LF line ends become LF.
TEST_F(Settings, SaveReplacesWhateverTheFileHeld) {
    test::writeFile(iniFile(),
                    "; notes\r\n[Other]\r\nX=1\r\n[All]\r\nExtra=5\r\nCFN= 9\r\nWidth= 5\r\n");
    window.left = 1;
    window.top = 2;
    window.width = 3;
    window.height = 4;
    h.state.findTerm = u"a";
    h.state.cfn = 5;
    h.state.mute = 0;
    h.state.backupNumber = 0;

    SETTINGS("save", h.state, h.ctx, window);

    EXPECT_EQ(test::readFile(iniFile()),
              "[All]\nLeft= 1\nTop= 2\nWidth= 3\nHeight= 4\nRESearchTerm=a\nMinimized= 0\n"
              "Maximized= 0\nCFN= 5\nMute= 0\nBackupNumber= 0\n");
}

TEST_F(Settings, SaveThroughALinkKeepsTheLink) {
    std::filesystem::create_directory(dir / "real");
    test::writeFile(dir / "real" / "shared.ini", "[All]\nExtra= 1\nCFN= 9\n");
    // A relative link target is resolved from the folder that holds the link, so this one leads to
    // real/shared.ini inside the test folder.
    std::filesystem::create_symlink(std::filesystem::path("real") / "shared.ini", iniFile());
    h.state.cfn = 4;

    SETTINGS("save", h.state, h.ctx, window);

    EXPECT_TRUE(h.errorReport.reports.empty());
    // Renaming a new file onto the link's own path would put a plain file in its place and leave
    // shared.ini stale. The new content therefore has to reach the target, and the folder listing
    // below checks that nothing else is left beside it.
    EXPECT_TRUE(std::filesystem::is_symlink(iniFile()));
    const std::string saved = test::readFile(dir / "real" / "shared.ini");
    EXPECT_EQ(saved.find("Extra"), std::string::npos) << "written from scratch";
    EXPECT_NE(saved.find("\nCFN= 4\n"), std::string::npos);
    EXPECT_EQ(test::listFolder(dir / "real"), std::vector<std::string>{"shared.ini"});
}

// An action that matches neither "get" nor "save" exactly does nothing at all, and "get " shows
// that blanks are not trimmed. The fixture's 7 and "old" would change if anything were read, and
// the file's text if anything were saved.
TEST_F(Settings, ActionsAreCaseSensitive) {
    test::writeFile(iniFile(), "[All]\nCFN= 3\n");
    for (const char* action : {"Get", "GET", "get ", "Save", "SAVE", "", "load"}) {
        SCOPED_TRACE(action);
        SETTINGS(action, h.state, h.ctx, window);
    }
    EXPECT_EQ(window.resizes, 0);
    EXPECT_EQ(window.moves, 0);
    EXPECT_EQ(h.state.cfn, 7);
    EXPECT_EQ(h.state.findTerm, u"old");
    EXPECT_EQ(h.state.minimized, 7);
    EXPECT_EQ(test::readFile(iniFile()), "[All]\nCFN= 3\n");
}

TEST_F(Settings, LongFindTermsAreCutTo99Characters) {
    // 99 is the longest term that is kept whole; 100 is the first that loses a character.
    for (size_t length : {99u, 100u, 150u, 300u}) {
        SCOPED_TRACE(length);
        std::string term;
        for (size_t i = 0; i < length; ++i) {
            // Neighbouring letters differ, so a term that was cut at the front or shifted by one
            // fails the comparison below, which a run of one letter would not show.
            term.push_back(static_cast<char>('a' + i % 26));
        }
        test::writeFile(iniFile(), "[All]\nRESearchTerm=" + term + "\n");
        SETTINGS("get", h.state, h.ctx, window);
        // This has to stop the test on failure, since the loop below indexes 99 characters.
        ASSERT_EQ(h.state.findTerm.size(), 99u);
        for (size_t i = 0; i < 99; ++i) {
            ASSERT_EQ(h.state.findTerm[i], static_cast<char16_t>(term[i]));
        }
    }
}

TEST_F(Settings, TheFindTermKeepsEveryCharacterInTheFilesEncoding) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // the settings file at start; nullopt: none
        std::u16string readTerm;            // the find term "get" gives
        std::u16string term;                // the find term then saved
        std::string line;                   // the RESearchTerm line written
    };
    const std::vector<Case> cases = {
        {"a new file is UTF-8", std::nullopt, u"TWC", u"Caf\u00E9 \u0141\u738B\U0001F600",
         "RESearchTerm=Caf\u00E9 \u0141\u738B\U0001F600"},
        {"a UTF-8 file stays UTF-8", "[All]\nRESearchTerm=\u0141ucja\n", u"\u0141ucja",
         u"Caf\u00E9", "RESearchTerm=Caf\u00E9"},
        {"a Windows-1252 file stays Windows-1252", "[All]\nRESearchTerm=Caf\xE9\n", u"Caf\u00E9",
         u"Caf\u00E9 \u0152uvre \u20AC", "RESearchTerm=Caf\xE9 \x8Cuvre \x80"},
        {"a Windows-1252 file that cannot hold the term becomes UTF-8",
         "[All]\nRESearchTerm=Caf\xE9\n", u"Caf\u00E9", u"\u00E9 \u0141",
         "RESearchTerm=\u00E9 \u0141"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The encoding of an existing file affects the next save, so the previous case's file must
        // be gone.
        std::filesystem::remove(iniFile());
        if (c.before) {
            test::writeFile(iniFile(), *c.before);
        }
        SETTINGS("get", h.state, h.ctx, window);
        EXPECT_EQ(h.state.findTerm, c.readTerm);
        h.state.findTerm = c.term;
        SETTINGS("save", h.state, h.ctx, window);
        // The line breaks on both sides make this match the whole line, so extra bytes before or
        // after the term fail.
        EXPECT_NE(test::readFile(iniFile()).find("\n" + c.line + "\n"), std::string::npos);
        // Without this the state would still hold the saved term, and the last check would pass
        // even if "get" read nothing.
        h.state.findTerm = u"other";
        SETTINGS("get", h.state, h.ctx, window);
        EXPECT_EQ(h.state.findTerm, c.term);
    }
}

TEST_F(Settings, TheFindTermIsCutWithoutSplittingACharacter) {
    // 98 letters, then a character that takes two UTF-16 units: the 99th unit would split it.
    const std::string letters(98, 'a');
    struct Case {
        std::string value;
        std::u16string term;
    };
    // The limit counts UTF-16 units, not bytes. In the first case 98 + 2 is 100, so the whole
    // character goes and 98 units remain; the "b" after it is not pulled forward to fill the gap.
    // In the second 98 + 1 fills all 99, and in the third 97 + 2 does, although the text takes 101
    // bytes in the file by then. The last case is Windows-1252, where each E9 byte is one unit and
    // only the first still fits.
    const Case cases[] = {
        {letters + "\U0001F600" + "b", std::u16string(98, u'a')},
        {letters + "\u0141\U0001F600", std::u16string(98, u'a') + u"\u0141"},
        {std::string(97, 'a') + "\U0001F600" + "b", std::u16string(97, u'a') + u"\U0001F600"},
        {letters + "\xE9\xE9", std::u16string(98, u'a') + u"\u00E9"},  // Windows-1252
    };
    for (const Case& c : cases) {
        test::writeFile(iniFile(), "[All]\nRESearchTerm=" + c.value + "\n");
        SETTINGS("get", h.state, h.ctx, window);
        EXPECT_EQ(h.state.findTerm, c.term);
    }
}

// The term is cut at its first line break. Written as it stands, its second and third lines would
// read back as the keys CFN and Mute.
TEST_F(Settings, FindTermWithALineBreakCannotAddKeys) {
    h.state.findTerm = u"abc\r\nCFN= 99\nMute= 1";
    h.state.cfn = 2;
    h.state.mute = 0;
    SETTINGS("save", h.state, h.ctx, window);
    // Searching on into the next key proves that nothing stands between the two lines.
    EXPECT_NE(test::readFile(iniFile()).find("\nRESearchTerm=abc\nMinimized="), std::string::npos);

    SETTINGS("get", h.state, h.ctx, window);
    EXPECT_EQ(h.state.findTerm, u"abc");
    EXPECT_EQ(h.state.cfn, 2);
    EXPECT_EQ(h.state.mute, 0);
}

// A second harness on the same folder plays the next start of the program. It shares only the file
// with the first one, so each value must survive the trip through text. Both window flags are set
// at once, which shows that they are stored independently.
TEST_F(Settings, SaveThenGetRestoresTheSamePlacementAndValues) {
    window.left = -8;
    window.top = 31;
    window.width = 1234;
    window.height = 567;
    window.maximized = true;
    window.minimized = true;
    h.state.findTerm = u"needle";
    h.state.cfn = 42;
    h.state.mute = 1;
    h.state.backupNumber = 17;
    SETTINGS("save", h.state, h.ctx, window);

    test::CoreHarness next(dir.path());
    test::FakeSettingsWindow nextWindow;
    SETTINGS("get", next.state, next.ctx, nextWindow);
    EXPECT_EQ(nextWindow.left, -8);
    EXPECT_EQ(nextWindow.top, 31);
    EXPECT_EQ(nextWindow.width, 1234);
    EXPECT_EQ(nextWindow.height, 567);
    EXPECT_EQ(next.state.findTerm, u"needle");
    EXPECT_EQ(next.state.cfn, 42);
    EXPECT_EQ(next.state.mute, 1);
    EXPECT_EQ(next.state.backupNumber, 17);
    EXPECT_EQ(next.state.maximized, 1);
    EXPECT_EQ(next.state.minimized, 1);
}

// The executable's folder does not exist, and the save neither creates it nor reports the failure.
// The flag changes from the fixture's 7 to 0 all the same, so updating the state does not depend
// on the write.
TEST_F(Settings, FailedWriteIsSilent) {
    h.ctx.executablePath = dir / "missing" / "tarnwick";
    SETTINGS("save", h.state, h.ctx, window);
    EXPECT_TRUE(h.errorReport.reports.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_EQ(h.state.minimized, 0) << "the flags are still taken from the window";
}

// The old file is never deleted first: a file that cannot be replaced keeps every value, and
// the save stays silent.
TEST_F(Settings, UnreplaceableFileKeepsItsValuesAndTheSaveGoesOn) {
    test::writeFile(iniFile(), "[All]\nCFN= 3\n");
    {
        test::ImmutableFile immutable(iniFile());
        // Setting this attribute needs special rights and support from the file system, so its
        // absence skips the test instead of failing it.
        if (!immutable.ok()) {
            GTEST_SKIP() << "the immutable attribute is not available here";
        }
        window.maximized = true;
        SETTINGS("save", h.state, h.ctx, window);
    }
    EXPECT_TRUE(h.errorReport.reports.empty());
    EXPECT_EQ(h.state.maximized, 1) << "the save went on";
    EXPECT_EQ(test::readFile(iniFile()), "[All]\nCFN= 3\n");
    // An exit code would mean that the failed save had ended the program.
    EXPECT_FALSE(h.exitCode.has_value());
}

// A full disk (here the file-size limit) part-way through the save leaves the old settings
// whole, the backup number included, and no temporary file.
TEST_F(Settings, SaveThatRunsOutOfRoomKeepsTheOldSettings) {
    const std::string old = "[All]\nCFN= 3\nBackupNumber= 41\n";
    test::writeFile(iniFile(), old);
    h.state.backupNumber = 42;
    {
        // The header alone takes 6 bytes and the ten keys need far more than the remaining 10, so
        // the write fails after it has begun. The block ends the limit before the checks.
        test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        SETTINGS("save", h.state, h.ctx, window);
    }
    EXPECT_EQ(test::readFile(iniFile()), old);
    // A listing of the whole folder catches a leftover temporary file whatever its name is.
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"tarnwick.ini"});
}

// A private settings file stays private; a new one follows the umask.
TEST_F(Settings, SaveKeepsTheFilesMode) {
    // 0664 is the telling mode: under the usual umask 022 a newly created file loses the group's
    // write bit, so a save that writes a new file has to set the old mode explicitly.
    for (const unsigned mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        test::writeFile(iniFile(), "[All]\n");
        ::chmod(iniFile().c_str(), mode);
        SETTINGS("save", h.state, h.ctx, window);
        EXPECT_EQ(fileModeOf(iniFile()), static_cast<int>(mode));
        // The 7 comes from the fixture and the file held only a header, so this shows that the
        // save really wrote and did not just leave the old file and its mode in place.
        EXPECT_NE(test::readFile(iniFile()).find("BackupNumber= 7"), std::string::npos);
    }
}

// The settings hold the find term, the user's words: as an ordinary user with umask 022 the
// file is written as private as crm.txt, a new one and one an older run left open alike.
TEST_F(Settings, SaveKeepsTheFileAsPrivateAsTheContactFile) {
    struct Case {
        const char* name;
        int contactMode;   // -1: no crm.txt
        int settingsMode;  // -1: no settings file before the save
        int expected;
    };
    // The contact file's mode decides, without its execute bits: 0750 gives 0640. An existing
    // settings file is narrowed to it, from 0666 to 0640 in the third case. With no crm.txt a new
    // file gets 0666 less the umask 022, which is 0644.
    const Case cases[] = {
        {"new, beside a private crm.txt", 0600, -1, 0600},
        {"left open by an older run", 0600, 0644, 0600},
        {"beside a crm.txt open to the group", 0640, 0666, 0640},
        {"without a crm.txt: the umask", -1, -1, 0644},
        {"new, beside an executable crm.txt: not executable", 0750, -1, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir work;
        const auto ini = work / "tarnwick.ini";
        const int code = test::runInOpenFolderWithUmask022(work.path(), [&] {
            test::writeFileWithMode(work / "crm.txt", "Ada", c.contactMode);
            test::writeFileWithMode(ini, "[All]\nRESearchTerm=old\n", c.settingsMode);
            // The harness is built on this case's own folder, not the fixture's, so that crm.txt
            // and the settings file lie side by side.
            test::CoreHarness run(work.path());
            test::FakeSettingsWindow placement;
            run.state.findTerm = u"private words";
            SETTINGS("save", run.state, run.ctx, placement);
            // The content is checked first, because an old file left untouched could otherwise
            // pass on its mode alone.
            if (test::readFile(ini).find("RESearchTerm=private words") == std::string::npos) {
                return 1;
            }
            return fileModeOf(ini) == c.expected ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << "1: not written, 2: wrong mode";
    }
}

}  // namespace
}  // namespace tw
