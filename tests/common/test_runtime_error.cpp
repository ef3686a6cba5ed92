/*
 * Pins the exact text of the untrapped-error message and what happens after each answer to it. Two
 * tables compare runtimeErrorText and errorDescription with literal strings. The report tests
 * place a RecordingPort in front of RuntimeErrors, which stores the text and gives a preset
 * answer, and they pass a lambda that catches the exit code instead of ending the process. The
 * last test passes no lambda, so it runs in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/runtime_error.h"

namespace tw {
namespace {

TEST(RuntimeErrorText, ExactBytes) {
    struct Case {
        int number;
        const char* procedure;
        const char* text;
    };
    // The procedure name is filled with spaces to eight characters before the line break: LOADCRMF
    // has eight and gets none, SAVECFN has seven and gets one, ST has two and gets six.
    const Case cases[] = {
        {70, "LOADCRMF",
         "Untrapped Error #70 (Permission denied)\r\n"
         "has occurred following execution of LOADCRMF\r\n\r\n"
         "Press OK to continue, Cancel to terminate"},
        {9, "SAVECFN",
         "Untrapped Error #9 (Subscript/Pointer out of range)\r\n"
         "has occurred following execution of SAVECFN \r\n\r\n"
         "Press OK to continue, Cancel to terminate"},
        {76, "ST",
         "Untrapped Error #76 (Path not found)\r\n"
         "has occurred following execution of ST      \r\n\r\n"
         "Press OK to continue, Cancel to terminate"},
        {75, "DLGPROC",
         "Untrapped Error #75 (Path/file access error)\r\n"
         "has occurred following execution of DLGPROC \r\n\r\n"
         "Press OK to continue, Cancel to terminate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        EXPECT_EQ(runtimeErrorText(c.number, c.procedure), c.text);
    }
}

TEST(RuntimeErrorText, Descriptions) {
    struct Case {
        int number;
        const char* description;
    };
    const Case cases[] = {
        {5, "Illegal function call"},   {6, "Overflow"},
        {7, "Out of memory"},           {9, "Subscript/Pointer out of range"},
        {11, "Division by zero"},       {24, "Device timeout"},
        {51, "Internal error"},         {52, "Bad file name or number"},
        {53, "File not found"},         {54, "Bad file mode"},
        {55, "File is open"},           {57, "Device I/O error"},
        {58, "File already exists"},    {61, "Disk full"},
        {62, "Input past end"},         {63, "Bad record number"},
        {64, "Bad file name"},          {67, "Too many files"},
        {68, "Device unavailable"},     {69, "Comm error"},
        {70, "Permission denied"},      {71, "Disk not ready"},
        {72, "Disk media error"},       {74, "Rename across disks"},
        {75, "Path/file access error"}, {76, "Path not found"},
        {99, "Object error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(errorDescription(c.number), c.description);
    }
    // Numbers without a description give an empty text: values below, between and above the listed
    // ones. -70 shows that the sign counts, since 70 itself has a description.
    for (int unknown : {0, 1, 8, 56, 73, 100, -70}) {
        SCOPED_TRACE(unknown);
        EXPECT_TRUE(errorDescription(unknown).empty());
    }
}

// Answers reports without a dialog. It copies each text into a string, because a string_view does
// not own its characters and may not outlive the call. An answerOk of true stands for OK, false
// for Cancel.
class RecordingPort final : public ErrorReportPort {
public:
    bool showReport(std::string_view text) override {
        texts.emplace_back(text);
        return answerOk;
    }
    std::vector<std::string> texts;
    bool answerOk = true;
};

TEST(RuntimeErrorsReport, OkReturnsToTheCaller) {
    RecordingPort port;
    std::optional<int> exitCode;
    // The lambda refers to exitCode and errors works through port, so both are declared first and
    // outlive errors.
    RuntimeErrors errors(port, [&](int code) { exitCode = code; });
    errors.report(53, "LOADCRMF");
    ASSERT_EQ(port.texts.size(), 1u);
    EXPECT_EQ(port.texts[0], runtimeErrorText(53, "LOADCRMF"));
    EXPECT_FALSE(exitCode.has_value());
}

TEST(RuntimeErrorsReport, CancelEndsWithExitCode255) {
    RecordingPort port;
    port.answerOk = false;
    // A vector instead of an optional, so that a second call of the hook would show as {255, 255}
    // and fail.
    std::vector<int> exitCodes;
    RuntimeErrors errors(port, [&](int code) { exitCodes.push_back(code); });
    errors.report(61, "SAVEBACK");
    EXPECT_EQ(port.texts, std::vector<std::string>{runtimeErrorText(61, "SAVEBACK")});
    EXPECT_EQ(exitCodes, std::vector<int>{255});
}

TEST(RuntimeErrorsReportDeathTest, CancelWithoutTestHookExitsTheProcess) {
    // This style starts the test program anew for the child instead of going on from a bare fork,
    // which matters when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child. If report came back, the child would end with 0 and the
    // expected 255 would not be met. The empty pattern accepts whatever is written to stderr.
    EXPECT_EXIT(
        {
            RecordingPort port;
            port.answerOk = false;
            RuntimeErrors errors(port);
            errors.report(70, "LOADCRMF");
            std::exit(0);  // not reached when Cancel ends the process
        },
        testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace tw
