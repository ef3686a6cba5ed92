#pragma once
// The editor as the record commands see it: whole text in 8-bit form with CR LF line breaks.

#include <string>
#include <string_view>

namespace tw {

class EditorPort {
public:
    virtual ~EditorPort() = default;
    // The whole text, 8-bit, every line break as CR LF.
    virtual std::string text() const = 0;
    // The same text written into `out` (its old content replaced, its capacity reused), for
    // callers that keep one buffer for large texts.
    virtual void textInto(std::string& out) const { out = text(); }
    // Replaces the whole text; CR LF, a lone CR and a lone LF each show as one line break.
    virtual void setText(std::string_view text) = 0;
    // Caret at the start, nothing selected.
    virtual void setCaretToStart() = 0;
    virtual void giveFocus() = 0;
};

}  // namespace tw
