#pragma once
// What a merge keeps of a sequence of records instead of their text: a hash of each record's
// text and one of its title.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/unset_allocator.h"

namespace tw {

using RecordHash = std::uint64_t;
// Hashes, one per record; a resize leaves them unset for the threads that compute them.
using RecordHashes = std::vector<RecordHash, UnsetAllocator<RecordHash>>;

// A hash of each record's text (as the file holds it), and one of its title, which pairs a
// changed record with the one it was (a contact keeps its name).
struct RecordKeys {
    RecordHashes text;
    RecordHashes title;
    std::size_t size() const { return text.size(); }
};

// Where in the record table's built text each record of a RecordKeys stood when its keys were
// taken: `size` bytes from `base` + `offset`. Those bytes never change while that text lives,
// so a record the table still holds there keeps its keys; nothing else is taken from them.
struct RecordSpots {
    // The size of a record that stood anywhere else (changed since the build, or too large to
    // note): never matched. Its offset is that of the record before it, so offsets never fall.
    static constexpr std::uint32_t kNowhere = UINT32_MAX;

    std::weak_ptr<const void> text;  // the built text (expired once the table lets it go)
    const char* base = nullptr;
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> offset;
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> size;
};

}  // namespace tw
