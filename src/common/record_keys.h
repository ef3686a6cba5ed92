#pragma once
// What a merge keeps of a sequence of records instead of their text: a hash of each record's
// text and one of its title.

#include <cstddef>
#include <cstdint>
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

}  // namespace tw
