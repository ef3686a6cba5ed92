#pragma once
// What a merge keeps of a sequence of records instead of their text: a hash of each record's
// text and one of its title.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw {

using RecordHash = std::uint64_t;

// A hash of each record's text (as the file holds it), and one of its title, which pairs a
// changed record with the one it was (a contact keeps its name).
struct RecordKeys {
    std::vector<RecordHash> text;
    std::vector<RecordHash> title;
    std::size_t size() const { return text.size(); }
};

}  // namespace tw
