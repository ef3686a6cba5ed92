#pragma once
// The large editor view's text: UTF-16 in one gap buffer (edits near the last one move little
// memory) and the start of every line, with a deferred shift so an edit does not renumber every
// line after it. A line break is one '\n'.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::ui {

class TextBuffer {
public:
    // Replaces the text with 8-bit (Windows-1252) bytes in one pass: every byte becomes one
    // character, CR LF, a lone CR and a lone LF each become one '\n', and the line starts are
    // recorded on the way. The gap is left at the start, where the caret goes.
    void assign8(std::string_view bytes);
    // Replaces `out` with the text as 8-bit bytes in one pass, every '\n' as CR LF ('?' for a
    // character Windows-1252 cannot hold). `out` keeps its capacity.
    void write8(std::string& out) const;

    int length() const { return static_cast<int>(capacity_ - gapLength()); }
    char16_t at(int pos) const {
        const size_t p = static_cast<size_t>(pos);
        return p < gapStart_ ? data_[p] : data_[p + gapLength()];
    }
    // Characters `from` to `to` (clamped to the text).
    std::u16string slice(int from, int to) const;
    void copyTo(int from, int to, char16_t* out) const;
    // The text before and after the gap.
    std::pair<std::u16string_view, std::u16string_view> parts() const;

    int lineCount() const { return static_cast<int>(starts_.size()); }
    int lineStart(int line) const {
        const int s = starts_[static_cast<size_t>(line)];
        return line > stepLine_ ? s + stepLength_ : s;
    }
    // The position of the line's break, or the text's length for the last line.
    int lineEnd(int line) const {
        return line + 1 < lineCount() ? lineStart(line + 1) - 1 : length();
    }
    // The line holding `pos` (a break belongs to the line it ends).
    int lineOf(int pos) const;

    // Replaces characters `from` to `to` with `text`, whose line breaks are '\n'.
    void replace(int from, int to, std::u16string_view text);

private:
    size_t gapLength() const { return gapEnd_ - gapStart_; }
    void moveGap(size_t pos);
    void ensureGap(size_t needed);
    // Makes `line` the last line whose stored start needs no deferred shift.
    void moveStep(int line);

    std::unique_ptr<char16_t[]> data_;
    size_t capacity_ = 0;
    size_t gapStart_ = 0;
    size_t gapEnd_ = 0;
    // starts_[i] is line i's start; lines after stepLine_ are stepLength_ further on.
    std::vector<int> starts_{0};
    int stepLine_ = 0;
    int stepLength_ = 0;
};

}  // namespace tw::ui
