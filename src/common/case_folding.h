#pragma once
// Letter case folded away for case-insensitive matching of in-memory (UTF-8) text: Unicode
// simple case folding (ICU) for the text of a UTF-8 file, the Windows-1252 lower-case mapping
// for the text of a Windows-1252 file, so such a file matches as the Windows program matched.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/text_encoding.h"

namespace tw {

// The folded form of `text` under the folding of `encoding`'s files. Bytes that are not
// well-formed UTF-8 stay as they are.
std::string foldCase(std::string_view text, TextEncoding encoding);

// The room folding takes beyond the text's own length before it starts: a caller that reserves
// the text's length and this much gives it all the storage it needs.
inline constexpr std::size_t kFoldingRoom = 8;

// The same, written into `out` (its storage reused).
void foldCaseInto(std::string& out, std::string_view text, TextEncoding encoding);

// The same, added at the end of `out`.
void appendFoldedCase(std::string& out, std::string_view text, TextEncoding encoding);

}  // namespace tw
