#pragma once
// The contact list as the core sees it: rows of (title, record number), 0-based row indices.
// The window backs it with a model; every selection a caller makes is reported to the
// window's selection handling at once, inside the call.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// The rows of one bulk fill, every title in one buffer: a fill of a million rows allocates a
// few blocks instead of a string per row. Titles set later are added at the buffer's end.
class ListRows {
public:
    ListRows() = default;
    ListRows(std::initializer_list<ListRow> rows) {
        for (const ListRow& row : rows) {
            add(row.title, row.position);
        }
    }

    // Room for `rows` rows (titles grow as they come).
    void reserve(std::size_t rows) { entries_.reserve(rows); }
    void add(std::string_view title, std::int32_t position) {
        entries_.push_back({titles_.size(), title.size(), position});
        titles_.append(title);
    }
    // Inserts a row before `index` (appends when past the end).
    void insert(std::size_t index, std::string_view title, std::int32_t position) {
        const Entry entry{titles_.size(), title.size(), position};
        titles_.append(title);
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(index, size())),
                        entry);
    }
    void erase(std::size_t index) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void setTitle(std::size_t index, std::string_view title) {
        Entry& e = entries_[index];
        if (title.size() <= e.length) {
            // Fits where the old one stood (titles are never shared between rows).
            title.copy(titles_.data() + e.offset, title.size());
        } else {
            e.offset = titles_.size();
            titles_.append(title);
        }
        e.length = title.size();
    }
    void setPosition(std::size_t index, std::int32_t position) {
        entries_[index].position = position;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string_view title(std::size_t index) const {
        const Entry& e = entries_[index];
        return std::string_view(titles_).substr(e.offset, e.length);
    }
    std::int32_t position(std::size_t index) const { return entries_[index].position; }

private:
    struct Entry {
        std::size_t offset;
        std::size_t length;
        std::int32_t position;
    };
    std::string titles_;
    std::vector<Entry> entries_;
};

class ContactListPort {
public:
    virtual ~ContactListPort() = default;
    // Deletes all rows and inserts `rows` in order (one bulk fill).
    virtual void replaceRows(ListRows rows) = 0;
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
