#pragma once
// Searching the editor's text for the find term, down or up.

#include <optional>
#include <string_view>

#include "common/ports.h"

namespace tw {

inline constexpr int kFindTermLimit = 99;

struct TextRange {
    int start = 0;
    int end = 0;
};

// The editor operations a find needs. Positions count characters of the editor's own text, a
// line break counting as one.
class FindEditorPort {
public:
    virtual ~FindEditorPort() = default;
    virtual TextRange selection() const = 0;
    // Case-insensitive find, inside words. Down: the first match lying wholly in [from, end of
    // text]. Up: the match nearest `from` lying wholly in [0, from]. No match: nullopt.
    virtual std::optional<TextRange> find(std::u16string_view term, int from, bool down) const = 0;
    virtual void select(TextRange range) = 0;
};

// Finds `term` from the selection in `direction` (1 down, anything else up): selects the
// match, or sounds the 250 Hz, 300 ms tone (even when muted) when there is none.
void SEARCHTE(std::u16string_view term, const int& direction, FindEditorPort& editor,
              TonePort& tones);

}  // namespace tw
