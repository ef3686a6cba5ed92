#pragma once
// The window's ports as the benchmarks stand them in: a box that answers every question alike,
// a status line and an error report that keep what they were given, a fixed clock, a contact
// list that keeps its rows as the window's model does, and an editor that holds its text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "commands/editor_port.h"
#include "common/core_context.h"
#include "search/contact_list_port.h"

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

class RowsList final : public ContactListPort {
public:
    void replaceRows(ListRows newRows) override { rows = std::move(newRows); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void insertRow(int index, std::string title) override {
        rows.insert(static_cast<std::size_t>(index), title, 0);
    }
    void deleteRow(int index) override { rows.erase(static_cast<std::size_t>(index)); }
    void setRowTitle(int index, std::string title) override {
        rows.setTitle(static_cast<std::size_t>(index), title);
    }
    void setRowPosition(int index, std::int32_t position) override {
        rows.setPosition(static_cast<std::size_t>(index), position);
    }
    std::int32_t rowPosition(int index) const override {
        return rows.position(static_cast<std::size_t>(index));
    }
    void setRowState(int, unsigned, unsigned) override {}
    void ensureVisible(int) override {}
    void setHeaderText(std::string_view text) override { header = std::string(text); }
    bool hasFocus() const override { return false; }
    ListRows rows;
    std::string header;
};

class TextEditor final : public EditorPort {
public:
    std::string text(LineEnds) const override { return content; }
    void setText(std::string_view t) override { content = std::string(t); }
    void setCaretToStart() override {}
    void giveFocus() override {}
    std::string content;
};

}  // namespace tw::bench
