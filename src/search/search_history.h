#pragma once
// The search-term history kept in searchterms.txt and shown in the search box.

#include <string_view>

#include "common/core_context.h"
#include "search/search_box_port.h"
#include "store/program_state.h"

namespace tw {

inline constexpr std::string_view kHistoryFileName = "searchterms.txt";
inline constexpr std::string_view kDefaultHistory = "Texas\r\nPapua New Guinea";
inline constexpr int kHistoryLimit = 5;

// Reads searchterms.txt into the history, sets the search term to its first line and refills
// the search box with the first five lines.
void LOADCOMB(ProgramState& state, CoreContext& ctx, SearchBoxPort& box);

// Puts the search term at the top of searchterms.txt unless it equals (ignoring case) one of
// the first five lines, then reloads with LOADCOMB. When the file changed since this run last
// read it (another Tarnwick in the same folder searched), it is read again first, so the other
// program's terms stay; the search box then shows the file's first five lines.
void ADDSEARC(ProgramState& state, CoreContext& ctx, SearchBoxPort& box);

}  // namespace tw
