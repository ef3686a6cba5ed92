/*
 * Brings text from outside to a single form of line break: "a\r\nb\rc" becomes "a\nb\nc". A "\r\n"
 * pair counts as one break, and the Unicode line and paragraph separators become '\n' too.
 */
#include "ui/editor/large_text_support.h"

namespace tw::ui::large_text {

std::u16string normalisedBreaks(const QString& text) {
    std::u16string out;
    out.reserve(static_cast<size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n') {
                ++i;
            }
            out.push_back(u'\n');
        } else if (c == 0x2029 || c == 0x2028) {
            out.push_back(u'\n');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace tw::ui::large_text
