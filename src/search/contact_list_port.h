#pragma once
// The contact list as the core sees it: rows of (title, record number), 0-based row indices.
// The window backs it with a model; every selection a caller makes is reported to the
// window's selection handling at once, inside the call.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/unset_allocator.h"
#include "store/record_table.h"

namespace tw {

// Row state bits, as the list's item states.
inline constexpr unsigned kRowFocused = 1;
inline constexpr unsigned kRowSelected = 2;

struct ListRow {
    std::string title;      // column 1 "All Contacts", in-memory UTF-8
    std::int32_t position;  // column 2 "Position": the record number (0 while unset)
};

// The rows of one bulk fill, their titles packed into large blocks: a fill of a million rows
// allocates a few dozen blocks instead of a string per row, and a title added later (New, a
// save) goes into the free room of the last block, so no title ever moves. A fill from the
// record table borrows the records read from the file instead of copying their titles, and
// keeps the text they stand in alive for as long as the rows are there: such a row's title (its
// record's first line) is found when it is read, so a fill never reads the records' text.
class ListRows {
public:
    ListRows() = default;
    ListRows(std::initializer_list<ListRow> rows) {
        for (const ListRow& row : rows) {
            add(row.title, row.position);
        }
    }

    // Room for `rows` rows.
    void reserve(std::size_t rows) { entries_.reserve(rows); }
    void add(std::string_view title, std::int32_t position) {
        title = shown(title);
        entries_.push_back({place(title), length(title), false, position});
    }
    // A row titled with the first line of `record` (see recordTitle), which stays where it is,
    // in the storage `keep` was given; it is never written to (a new title for the row is
    // copied into the blocks).
    void addBorrowed(std::string_view record, std::int32_t position) {
        entries_.push_back(borrowed(record, position));
    }
    // `rows` rows, each to be set once by setBorrowed or set before anything reads it: the
    // rows are not written here, so the threads that set them take their fresh pages at once.
    void resize(std::size_t rows) { entries_.resize(rows); }
    // Row `index` of a resize borrows `record` (as addBorrowed). Rows of different indexes may
    // be set at the same time on several threads.
    void setBorrowed(std::size_t index, std::string_view record, std::int32_t position) {
        entries_[index] = borrowed(record, position);
    }
    // Row `index` of a resize gets a copy of `title` (one thread at a time).
    void set(std::size_t index, std::string_view title, std::int32_t position) {
        title = shown(title);
        entries_[index] = {place(title), length(title), false, position};
    }
    // Keeps `storage` (what borrowed titles stand in) alive while the rows are there.
    void keep(std::shared_ptr<const void> storage) {
        if (storage) {
            kept_.push_back(std::move(storage));
        }
    }
    // Inserts a row before `index` (appends when past the end).
    void insert(std::size_t index, std::string_view title, std::int32_t position) {
        title = shown(title);
        const Entry entry{place(title), length(title), false, position};
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(index, size())),
                        entry);
    }
    void erase(std::size_t index) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void setTitle(std::size_t index, std::string_view title) {
        title = shown(title);
        Entry& e = entries_[index];
        if (!e.borrowed && title.size() <= e.length) {
            // Fits where the old one stood (no two rows share a title's bytes).
            std::copy(title.begin(), title.end(), e.data);
        } else {
            e.data = place(title);
            e.borrowed = false;
        }
        e.length = length(title);
    }
    void setPosition(std::size_t index, std::int32_t position) {
        entries_[index].position = position;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string_view title(std::size_t index) const {
        const Entry& e = entries_[index];
        const std::string_view text(e.data, e.length);
        return e.borrowed ? recordTitle(text) : text;
    }
    // The first `bytes` bytes of row `index`'s title (all of it when it is shorter), found
    // without reading further into a borrowed record than that.
    std::string_view titleStart(std::size_t index, std::size_t bytes) const {
        const Entry& e = entries_[index];
        const std::string_view text(e.data, e.length);
        if (!e.borrowed) {
            return text.substr(0, bytes);
        }
        // One byte more: a CR there ends the title only when an LF follows it, further on.
        return recordTitle(text.substr(0, bytes == SIZE_MAX ? bytes : bytes + 1)).substr(0, bytes);
    }
    std::int32_t position(std::size_t index) const { return entries_[index].position; }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    // The longest title a row holds (a row is 16 bytes): a longer one is shown cut there.
    static constexpr std::size_t kLongestTitle = (std::size_t{1} << 31) - 1;
    static std::string_view shown(std::string_view title) { return title.substr(0, kLongestTitle); }
    static std::uint32_t length(std::string_view title) {
        return static_cast<std::uint32_t>(title.size());
    }

    // A copy of `title` in the blocks: in the last block's free room, in a new block when it
    // does not fit there, or in a block of its own when it is larger than a block.
    char* place(std::string_view title) {
        if (title.size() > room_) {
            if (title.size() > kBlockBytes / 4) {
                blocks_.emplace_back(new char[title.size()]);
                std::copy(title.begin(), title.end(), blocks_.back().get());
                return blocks_.back().get();
            }
            blocks_.emplace_back(new char[kBlockBytes]);
            free_ = blocks_.back().get();
            room_ = kBlockBytes;
        }
        char* at = free_;
        std::copy(title.begin(), title.end(), at);
        free_ += title.size();
        room_ -= title.size();
        return at;
    }

    struct Entry {
        char* data;
        std::uint32_t length : 31;
        // `data` is a record in kept storage, its first line the title; else the title itself,
        // in the blocks.
        std::uint32_t borrowed : 1;
        std::int32_t position;
    };
    static_assert(sizeof(Entry) <= 16);
    static_assert(std::is_trivially_default_constructible_v<Entry>);

    // The entry of a row borrowing `record`. A record too long for an entry lends its title
    // alone, cut as a title is (a title has no line break, so it is its own first line).
    static Entry borrowed(std::string_view record, std::int32_t position) {
        if (record.size() > kLongestTitle) {
            record = shown(recordTitle(record));
        }
        return {const_cast<char*>(record.data()), length(record), true, position};
    }

    std::vector<Entry, UnsetAllocator<Entry>> entries_;
    std::vector<std::shared_ptr<const void>> kept_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t room_ = 0;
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
