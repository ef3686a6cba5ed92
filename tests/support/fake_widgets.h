/*
 * Stands in for the window's widgets by keeping in plain memory whatever the core sends through
 * the port interfaces. A test sets up the public fields, runs core code against the port, then
 * reads the fields, counters and call logs to see what was done. The four fakes share no state.
 * Control flows back to the test in one place, the list's selection callback, which runs before
 * the call that caused it returns.
 */
#pragma once
// In-memory contact list, search box, editor and settings window for core tests.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/editor_port.h"
#include "search/contact_list_port.h"
#include "search/search_box_port.h"
#include "settings/settings.h"

namespace tw::test {

// Rows with their state bits. `onSelected` runs inside setRowState whenever a row's new state
// includes the selected bit, as the window's list reports selection changes synchronously.
class FakeList final : public ContactListPort {
public:
    struct Row {
        std::string title;
        std::int32_t position = 0;
        unsigned state = 0;
    };

    // A refill drops the selection without calling `onSelected`, since the new rows start with no
    // state bits. The logs of earlier state and visibility calls are kept.
    void replaceRows(ListRows newRows) override {
        rows.clear();
        rows.reserve(newRows.size());
        for (size_t i = 0; i < newRows.size(); ++i) {
            rows.push_back({std::string(newRows.title(i)), newRows.position(i), 0});
        }
        ++fills;
    }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void insertRow(int index, std::string title) override {
        if (index < 0) {
            return;
        }
        // An index past the end appends: with two rows, index 9 gives row 2. The new row has
        // position 0 until setRowPosition is called.
        auto at = index >= rowCount() ? rows.end() : rows.begin() + index;
        rows.insert(at, Row{std::move(title), 0, 0});
    }
    void deleteRow(int index) override {
        if (valid(index)) {
            rows.erase(rows.begin() + index);
        }
    }
    void setRowTitle(int index, std::string title) override {
        if (valid(index)) {
            rows[static_cast<size_t>(index)].title = std::move(title);
        }
    }
    void setRowPosition(int index, std::int32_t position) override {
        if (valid(index)) {
            rows[static_cast<size_t>(index)].position = position;
        }
    }
    // An index out of range gives 0, which looks the same as a row whose position is 0.
    std::int32_t rowPosition(int index) const override {
        return valid(index) ? rows[static_cast<size_t>(index)].position : 0;
    }
    void setRowState(int index, unsigned state, unsigned mask) override {
        if (!valid(index)) {
            return;
        }
        // Both the mask and the new state must hold the selected bit; clearing a selection leaves
        // the other rows alone.
        if (mask & kRowSelected && state & kRowSelected) {
            for (auto& r : rows) {
                r.state &= ~kRowSelected;  // single selection
            }
        }
        Row& row = rows[static_cast<size_t>(index)];
        // Bits outside the mask survive: state 5 with new state 2 and mask 3 keeps 4 and takes 2,
        // giving 6.
        row.state = (row.state & ~mask) | (state & mask);
        // Logged before the callback, so calls made from inside it come later in the log. Calls
        // with a bad index are not logged.
        stateCalls.push_back({index, state, mask});
        // The test is on the resulting state, not on a change, so setting another bit on a
        // selected row reports it again. `row` must not be used after the callback, which may
        // replace the rows.
        if (row.state & kRowSelected && onSelected) {
            onSelected(index);
        }
    }
    void ensureVisible(int index) override { ensuredVisible.push_back(index); }
    void setHeaderText(std::string_view text) override { header = std::string(text); }
    bool hasFocus() const override { return focused; }

    int selectedRow() const {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].state & kRowSelected) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    struct StateCall {
        int index;
        unsigned state;
        unsigned mask;
    };
    std::vector<Row> rows;
    std::vector<StateCall> stateCalls;
    std::vector<int> ensuredVisible;
    std::string header = "All Contacts";
    bool focused = false;
    int fills = 0;
    std::function<void(int)> onSelected;

private:
    bool valid(int index) const { return index >= 0 && index < rowCount(); }
};

// The search box's edit text and list entries.
class FakeSearchBox final : public SearchBoxPort {
public:
    void clear() override {
        items.clear();
        editText.clear();
        ++clears;
    }
    void setEditText(std::string_view text) override { editText = std::string(text); }
    void insertItem(int index, std::string_view text) override {
        // Any index out of range appends, even a negative one, which the list's insertRow ignores.
        if (index < 0 || index > static_cast<int>(items.size())) {
            items.emplace_back(text);
        } else {
            items.insert(items.begin() + index, std::string(text));
        }
    }
    std::string editText;
    std::vector<std::string> items;
    int clears = 0;
};

// The editor's text (held as given, CR LF line breaks) with its caret and focus. Asked for LF
// line ends, it gives every line break (CR LF, a lone CR or LF) as LF, as the editor does.
class FakeEditor final : public EditorPort {
public:
    std::string text(LineEnds ends = LineEnds::CrLf) const override {
        // The text goes out as stored here, without turning lone CR or LF into CR LF.
        if (ends == LineEnds::CrLf) {
            return content;
        }
        std::string out;
        for (size_t i = 0; i < content.size(); ++i) {
            const char c = content[i];
            // With LF asked for, "a\r\nb\rc" becomes "a\nb\nc". The bounds check lets a CR at the
            // very end count as a break of its own.
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
                continue;  // the LF that follows is the break
            }
            out.push_back(c == '\r' ? '\n' : c);
        }
        return out;
    }
    void setText(std::string_view text) override {
        content = std::string(text);
        ++setCount;
    }
    void setCaretToStart() override { caretAtStart = true; }
    void giveFocus() override { focused = true; }
    std::string content;
    bool caretAtStart = false;
    bool focused = false;
    int setCount = 0;
};

// The main window's outer geometry and state.
class FakeSettingsWindow final : public SettingsWindowPort {
public:
    void setOuterSize(int w, int h) override {
        width = w;
        height = h;
        ++resizes;
    }
    void moveTo(int l, int t) override {
        left = l;
        top = t;
        ++moves;
    }
    // Right and bottom are derived: the starting values give 50, 60, 750, 560. The minimized and
    // maximized flags do not affect the result.
    WindowRect restoredRect() const override { return {left, top, left + width, top + height}; }
    bool isMinimized() const override { return minimized; }
    bool isMaximized() const override { return maximized; }
    int left = 50;
    int top = 60;
    int width = 700;
    int height = 500;
    bool minimized = false;
    bool maximized = false;
    int resizes = 0;
    int moves = 0;
};

}  // namespace tw::test
