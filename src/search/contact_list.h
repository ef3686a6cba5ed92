#pragma once
// Filling the contact list with every record, or with the records that hold the search term.

#include "common/program_state.h"
#include "search/contact_list_port.h"

namespace tw {

// Lists every record (trimming spaces from each record's ends in the table).
void DISPLAYC(ProgramState& state, ContactListPort& list);

// Lists the records that contain the search term (case-insensitive), selects and focuses the
// first row and sets the header to "Matches: " + count + "   " + quoted term.
void SEARCH(ProgramState& state, ContactListPort& list);

// Sets the state bits `mask` of row `row` (0-based) to `stateBits`.
void LISTVIEW(ContactListPort& list, int row, unsigned stateBits, unsigned mask);

// True when the lower-cased term occurs in the lower-cased record (an empty record never
// matches; an empty term matches every other record). `loweredTerm` is already lower-cased.
bool recordMatches(std::string_view record, std::string_view loweredTerm);

}  // namespace tw
