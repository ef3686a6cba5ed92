#pragma once
// The case-folded copy of the record table that the search runs on. A whole fold puts the
// folded records back to back in a few large buffers (one per slice, each folded on a thread
// of its own), so a million records take a handful of allocations; a record folded again
// later (edited, inserted) is held on its own.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"

namespace tw {

class FoldedRecords {
public:
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string_view operator[](std::size_t index) const {
        const Entry& e = entries_[index];
        return {e.data, e.length};
    }

    // Folds every record afresh under `encoding`'s folding, with room for `capacity` records
    // (so a record appended later moves none). The old copy goes first; when memory runs out
    // the copy is left empty.
    void foldAll(const std::vector<std::string>& records, std::size_t capacity,
                 TextEncoding encoding);
    // Folds `record` afresh as entry `index`.
    void fold(std::size_t index, std::string_view record, TextEncoding encoding);
    // An empty entry before `index` (appended when `index` is the size).
    void insert(std::size_t index);
    void erase(std::size_t index);
    void clear();

private:
    struct Entry {
        const char* data = nullptr;
        std::size_t length = 0;
        std::unique_ptr<std::string> own;  // a record folded on its own
    };
    std::vector<Entry> entries_;
    std::vector<std::string> bulk_;  // the buffers of the last whole fold
};

}  // namespace tw
