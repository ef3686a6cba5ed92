#pragma once
// The window's ports as the benchmarks stand them in: a box that answers every question alike,
// a status line and an error report that keep what they were given, a fixed clock, a contact
// list that keeps its rows as the window's model does, and an editor that holds its text.

#include <string>
#include <string_view>

#include "commands/editor_port.h"
#include "common/core_context.h"
#include "search/contact_list_port.h"
#include "support/keeping_list.h"

namespace tw::bench {

// Gives `answer` to every box and counts the boxes.
class AnsweringBox final : public MessageBoxPort {
public:
    explicit AnsweringBox(BoxAnswer answer = BoxAnswer::Ok) : answer_(answer) {}
    BoxAnswer show(std::string_view, std::string_view, BoxButtons, BoxIcon) override {
        ++shown;
        return answer_;
    }
    int shown = 0;

private:
    BoxAnswer answer_;
};

class LastStatus final : public StatusPort {
public:
    void setText(std::string_view text) override { last = std::string(text); }
    std::string last;
};

class CountingReport final : public ErrorReportPort {
public:
    bool showReport(std::string_view) override {
        ++reports;
        return true;
    }
    int reports = 0;
};

class FixedClock final : public Clock {
public:
    LocalTime now() override { return {2024, 3, 7, 14, 5, 9}; }
};

// The contact list the tests use too: it keeps its rows as the window's model does.
using test::KeepingList;

class TextEditor final : public EditorPort {
public:
    std::string text(LineEnds) const override { return content; }
    void setText(std::string_view t) override { content = std::string(t); }
    void setCaretToStart() override {}
    void giveFocus() override {}
    std::string content;
};

}  // namespace tw::bench
