#pragma once
// Filling the contact list with every record, or with the records that hold the search term.

#include <string_view>

#include "search/contact_list_port.h"
#include "store/program_state.h"

namespace tw {

// Lists every record (trimming spaces from each record's ends in the table).
void DISPLAYC(ProgramState& state, ContactListPort& list);

// Lists the records that contain the search term (case-insensitive), selects and focuses the
// first row and sets the header to "Matches: " + count + "   " + quoted term.
void SEARCH(ProgramState& state, ContactListPort& list);

// True when SEARCH for `term` would list a record, and so show the first match in the editor.
bool searchFindsRecord(ProgramState& state, std::string_view term);

// Sets the state bits `mask` of row `row` (0-based) to `stateBits`.
void LISTVIEW(ContactListPort& list, int row, unsigned stateBits, unsigned mask);

}  // namespace tw
