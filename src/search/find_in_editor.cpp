#include "search/find_in_editor.h"

#include "settings/beep.h"

namespace tw {

// Finds `term` from the editor's selection down or up; selects the match or sounds the
// no-match tone, which the mute flag does not silence.
void SEARCHTE(std::u16string_view term, const int& direction, FindEditorPort& editor,
              TonePort& tones) {
    const TextRange sel = editor.selection();
    const bool down = direction == 1;
    // Down starts one character past the selection's end, so a match that begins right at the
    // end of the selection is skipped; up looks back from the selection's start.
    const int from = down ? sel.end + 1 : sel.start;
    const std::optional<TextRange> match = editor.find(term, from, down);
    if (!match) {
        tones.tone(kNotFoundHz, kNotFoundMs);
        return;
    }
    editor.select(*match);
}

}  // namespace tw
