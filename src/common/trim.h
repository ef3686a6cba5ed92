#pragma once
// Trimming a set of characters from both ends of a text.

#include <string>
#include <string_view>

namespace tw {

// Removes the characters of `set` from both ends of `text`.
std::string_view trimChars(std::string_view text, std::string_view set);

// Removes the characters of `set` from both ends of `text`, in place.
void trimInPlace(std::string& text, std::string_view set);

}  // namespace tw
