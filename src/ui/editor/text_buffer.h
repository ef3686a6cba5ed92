#pragma once
// The large editor view's text: UTF-16 characters in blocks of about kBlockLength characters (an
// edit moves at most a block's characters, wherever it is), each block held as Windows-1252
// bytes while all its characters have one (half the memory) and as UTF-16 once one has not; and
// the start of every line, with a deferred shift so an edit does not renumber every line after
// it. A line break is one '\n'.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byte_buffer.h"
#include "common/text_encoding.h"

namespace tw::ui {

inline constexpr int kBlockLength = 1 << 16;
// writeUtf8 and utf8Buffer run on up to kWriteThreads threads, each given kWriteBlocksPerThread
// blocks or more.
inline constexpr size_t kWriteThreads = 8;
inline constexpr size_t kWriteBlocksPerThread = 4;

class TextBuffer {
public:
    // `blockLength`: the characters a block is filled with (tests use small blocks).
    explicit TextBuffer(int blockLength = kBlockLength);

    // Replaces the text with in-memory (UTF-8) text in one pass: CR LF, a lone CR and a lone
    // LF each become one '\n', and the line starts are recorded on the way.
    void assignUtf8(std::string_view bytes);
    // Replaces `out` with the text as UTF-8, every '\n' as the line break of `ends` and every
    // character kept (an unpaired surrogate, which is no character, as U+FFFD). `out` keeps its
    // capacity.
    void writeUtf8(std::string& out, LineEnds ends = LineEnds::CrLf) const;
    // The same text as writeUtf8 gives, in a buffer of its exact size that nothing wrote before.
    ByteBuffer utf8Buffer(LineEnds ends = LineEnds::CrLf) const;

    int length() const { return blockStarts_.back(); }
    char16_t at(int pos) const;
    // Characters `from` to `to` (clamped to the text).
    std::u16string slice(int from, int to) const;

    // The blocks, in order: their count, the text of one (in `scratch` when it is held as
    // bytes) and where it starts, and the block holding position `pos` (the last block for the
    // text's end).
    int blockCount() const { return static_cast<int>(blocks_.size()); }
    std::u16string_view block(int b, std::u16string& scratch) const;
    int blockStart(int b) const { return blockStarts_[static_cast<size_t>(b)]; }
    int blockOf(int pos) const;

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
    // The text cut into slices of whole blocks for the UTF-8 writers: slice t is blocks
    // cuts[t] to cuts[t + 1] - 1, its UTF-8 going from offsets[t] to offsets[t + 1].
    struct Utf8Slices {
        std::vector<size_t> cuts;
        std::vector<size_t> offsets;
    };
    Utf8Slices sliceUtf8(LineEnds ends) const;
    // Writes the UTF-8 of the slices into `out`, which has room for offsets.back() bytes.
    void fillUtf8(const Utf8Slices& slices, LineEnds ends, char* out) const;
    // Makes `line` the last line whose stored start needs no deferred shift.
    void moveStep(int line);
    struct Block {
        std::string narrow;   // Windows-1252 bytes, while !isWide
        std::u16string wide;  // UTF-16, once isWide
        bool isWide = false;
        size_t size() const { return isWide ? wide.size() : narrow.size(); }
    };
    // Puts the blocks made of `text` (split at blockLength_) in place of blocks first..last.
    template <typename Text>
    void replaceBlocks(int first, int last, Text&& text);
    template <typename Bytes, typename Emit>
    void forEachCodePoint(Bytes bytes, Emit emit) const;
    // Blocks first..last-1 as forEachCodePoint gives them; a pair left unfinished at the end
    // is U+FFFD (as it is when a block of bytes or the text's end follows).
    template <typename Bytes, typename Emit>
    void forEachCodePointIn(size_t first, size_t last, Bytes bytes, Emit emit) const;
    template <typename Emit>
    void forEachWideCodePoint(Emit emit) const;
    void renumberFrom(int block);

    int blockLength_;
    std::vector<Block> blocks_;
    // blockStarts_[b] is block b's first position; the last entry is the text's length.
    std::vector<int> blockStarts_;
    mutable int lastBlock_ = 0;  // where the last look-up ended, for runs of near positions
    // starts_[i] is line i's start; lines after stepLine_ are stepLength_ further on.
    std::vector<int> starts_{0};
    int stepLine_ = 0;
    int stepLength_ = 0;
};

}  // namespace tw::ui
