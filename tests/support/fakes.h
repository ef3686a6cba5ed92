#pragma once
// In-memory stand-ins for the window's ports, recording what the core asked of them.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core_context.h"
#include "common/local_time.h"
#include "common/ports.h"
#include "common/runtime_error.h"
#include "store/program_state.h"

namespace tw::test {

struct ShownBox {
    std::string text;
    std::string caption;
    BoxButtons buttons;
    BoxIcon icon;
    friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// How a test failure shows a box.
inline void PrintTo(const ShownBox& box, std::ostream* os) {
    *os << "{\"" << box.text << "\", caption \"" << box.caption << "\", buttons "
        << static_cast<int>(box.buttons) << ", icon " << static_cast<int>(box.icon) << '}';
}

// Records every box; answers with the queued answers in turn, then with `defaultAnswer`.
class FakeMessageBox final : public MessageBoxPort {
public:
    BoxAnswer show(std::string_view text, std::string_view caption, BoxButtons buttons,
                   BoxIcon icon) override {
        shown.push_back({std::string(text), std::string(caption), buttons, icon});
        if (!answers.empty()) {
            BoxAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        return defaultAnswer;
    }
    std::vector<ShownBox> shown;
    std::vector<BoxAnswer> answers;
    BoxAnswer defaultAnswer = BoxAnswer::Ok;
};

// Records every text given to the status line.
class FakeStatus final : public StatusPort {
public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    std::string last() const { return texts.empty() ? std::string() : texts.back(); }
    std::vector<std::string> texts;
};

// Records every report's text; answers OK unless `answerCancel` is set.
class FakeErrorReport final : public ErrorReportPort {
public:
    bool showReport(std::string_view text) override {
        reports.emplace_back(text);
        if (whileShown) {
            whileShown();
        }
        return !answerCancel;
    }
    std::vector<std::string> reports;
    bool answerCancel = false;
    // Runs while the report is shown (a window test runs an event loop here, as a box does).
    std::function<void()> whileShown;
};

// A clock that gives the readings queued in `readings` in turn, then `time` for ever after.
class FakeClock final : public Clock {
public:
    LocalTime now() override {
        if (!readings.empty()) {
            LocalTime t = readings.front();
            readings.erase(readings.begin());
            return t;
        }
        return time;
    }
    LocalTime time{2024, 3, 7, 14, 5, 9};
    std::vector<LocalTime> readings;
};

// Records the tones asked for.
class FakeTones final : public TonePort {
public:
    void tone(int frequencyHz, int durationMs) override {
        tones.emplace_back(frequencyHz, durationMs);
    }
    std::vector<std::pair<int, int>> tones;
};

// The ports a core procedure needs, with a context whose folders point into `dir`.
// Cancel in the error report records the exit code instead of ending the test process.
struct CoreHarness {
    explicit CoreHarness(std::filesystem::path dir)
        : errors(errorReport, [this](int code) { exitCode = code; }), ctx{box,    status,
                                                                          errors, clock,
                                                                          dir,    dir / "tarnwick",
                                                                          false} {}

    FakeMessageBox box;
    FakeStatus status;
    FakeErrorReport errorReport;
    FakeClock clock;
    std::optional<int> exitCode;
    RuntimeErrors errors;
    CoreContext ctx;
    ProgramState state;
};

}  // namespace tw::test
