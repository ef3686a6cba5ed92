#pragma once
// Which imported records are new: a record whose contact is already there (a record with the
// same title holding every line the imported one would add) is left out, so importing a file
// twice adds nothing, and neither does a card the same file holds twice.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::vcard {

// The records already there, read one by one by number (0-based), whatever holds them.
struct ExistingRecords {
    std::size_t count = 0;
    std::function<std::string_view(std::size_t)> at;
};

struct NewContacts {
    std::vector<std::string> records;  // the new ones, in their order
    std::size_t alreadyThere = 0;      // left out: there already, or earlier in `candidates`
};

// Splits `candidates` into the new records and the count of those already there. Titles and
// lines are compared without the spaces, tabs and CRs at their ends; a record's lines are
// separated by LF or CR LF.
NewContacts selectNewContacts(const ExistingRecords& existing, std::vector<std::string> candidates);

}  // namespace tw::vcard
