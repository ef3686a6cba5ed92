#pragma once
// The base of a merge with another program's crm.txt: the records crm.txt held when this run
// last read or wrote it. A record the table still held as it was built from the file is kept
// as the place of its text in the table's built text (which the base keeps alive); any other
// record by its keys. The keys of all are hashed only when a merge asks for them, so a load
// or a save costs no pass over the records' text for a merge that rarely comes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/record_keys.h"
#include "common/unset_allocator.h"
#include "store/record_table.h"

namespace tw {

class ContactFileBase {
public:
    // Takes the records `table` holds as the base.
    void note(const RecordTable& table);
    // The number of records noted.
    std::size_t size() const { return size_.size(); }
    // The keys of the records noted, in order (hashed now, on several threads for many).
    RecordKeys keys() const;

private:
    // The size of a record kept by its keys in `own_` (its offset is meaningless).
    static constexpr std::uint32_t kOwnKeys = UINT32_MAX;

    struct OwnKeys {
        std::size_t index;
        RecordHash text;
        RecordHash title;
    };

    std::shared_ptr<const void> text_;  // the built text the places are in
    const char* base_ = nullptr;        // where the offsets count from
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> offset_;
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> size_;
    std::vector<OwnKeys> own_;  // by index
};

}  // namespace tw
