#pragma once
// The editor as the record commands see it: whole text in in-memory UTF-8 with the line breaks of
// crm.txt (CR LF, or LF).

#include <string>
#include <string_view>

#include "common/byte_buffer.h"
#include "common/text_encoding.h"

namespace tw {

class EditorPort {
public:
    virtual ~EditorPort() = default;
    // The whole text (in-memory UTF-8), every line break as `ends` writes it. (An override gives
    // the same default, so the call means the same through either type.)
    virtual std::string text(LineEnds ends = LineEnds::CrLf) const = 0;
    // The same text written into `out` (its old content replaced, its capacity reused), for
    // callers that keep one buffer for large texts.
    virtual void textInto(std::string& out, LineEnds ends = LineEnds::CrLf) const {
        out = text(ends);
    }
    // The same text as text(ends) gives, in a buffer of its own (for a large text, made
    // without first zeroing and copying it).
    virtual ByteBuffer textBuffer(LineEnds ends = LineEnds::CrLf) const {
        return ByteBuffer::copyOf(text(ends));
    }
    // Replaces the whole text; CR LF, a lone CR and a lone LF each show as one line break.
    virtual void setText(std::string_view text) = 0;
    // Caret at the start, nothing selected.
    virtual void setCaretToStart() = 0;
    virtual void giveFocus() = 0;
    // Called before a command replaces the text: text the user changed is first kept where it
    // cannot be lost. False when that failed; the command then leaves the text, and what it
    // belongs to, as they are.
    virtual bool keepChangedText() { return true; }
};

}  // namespace tw
