#pragma once
// The contact list as the core sees it: rows of (title, record number), 0-based row indices.
// The window backs it with a model; every selection a caller makes is reported to the
// window's selection handling at once, inside the call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Row state bits, as the list's item states.
inline constexpr unsigned kRowFocused = 1;
inline constexpr unsigned kRowSelected = 2;

struct ListRow {
    std::string title;      // column 1 "All Contacts", 8-bit text
    std::int32_t position;  // column 2 "Position": the record number (0 while unset)
};

class ContactListPort {
public:
    virtual ~ContactListPort() = default;
    // Deletes all rows and inserts `rows` in order (one bulk fill).
    virtual void replaceRows(std::vector<ListRow> rows) = 0;
    virtual int rowCount() const = 0;
    // Inserts a row before `index` (appends when past the end), position 0.
    virtual void insertRow(int index, std::string title) = 0;
    virtual void deleteRow(int index) = 0;
    // Sets column 1 / column 2 of row `index`; no effect on a row that does not exist.
    virtual void setRowTitle(int index, std::string title) = 0;
    virtual void setRowPosition(int index, std::int32_t position) = 0;
    virtual std::int32_t rowPosition(int index) const = 0;
    // Sets the state bits in `mask` of row `index` to those of `state`; no effect on a row that
    // does not exist.
    virtual void setRowState(int index, unsigned state, unsigned mask) = 0;
    virtual void ensureVisible(int index) = 0;
    virtual void setHeaderText(std::string_view text) = 0;
    virtual bool hasFocus() const = 0;
};

}  // namespace tw
