#include "ui/editor/text_buffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/cp1252.h"
#include "common/parallel.h"
#include "common/utf8.h"

namespace tw::ui {
namespace {

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// A block held as bytes holds Windows-1252 bytes: the character each stands for, and back.
const std::array<char16_t, 256>& byteChars() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[static_cast<size_t>(b)] = windows1252Char(static_cast<unsigned char>(b));
        }
        return t;
    }();
    return table;
}

// The byte for a character, or -1 when it has none.
int byteOf(char32_t c) {
    static const std::array<short, 256> latin = [] {
        std::array<short, 256> t{};
        for (int c = 0; c < 256; ++c) {
            t[static_cast<size_t>(c)] =
                static_cast<short>(windows1252Byte(static_cast<char32_t>(c)));
        }
        return t;
    }();
    return c < 0x100 ? latin[c] : windows1252Byte(c);
}

// Copies the ASCII character at `p` to `o` and moves both on. A line break (CR LF, a lone CR or
// a lone LF) becomes one '\n', and the position after it, `blockStart` plus the units written
// since `base`, is put in `lineStarts`.
template <typename Unit>
void copyAscii(const unsigned char*& p, const unsigned char* end, Unit*& o, const Unit* base,
               int blockStart, std::vector<int>& lineStarts) {
    const unsigned char c = *p++;
    if (c == '\r' || c == '\n') {
        if (c == '\r' && p != end && *p == '\n') {
            ++p;
        }
        *o++ = Unit{'\n'};
        lineStarts.push_back(blockStart + static_cast<int>(o - base));
    } else {
        *o++ = static_cast<Unit>(c);
    }
}

// The text as bytes when every character has one, else nullopt.
std::optional<std::string> narrowed(std::u16string_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        const int b = isHighSurrogate(u) || isLowSurrogate(u) ? -1 : byteOf(u);
        if (b < 0) {
            return std::nullopt;
        }
        out[i] = static_cast<char>(b);
    }
    return out;
}

void appendWide(std::u16string& out, std::string_view bytes) {
    const std::array<char16_t, 256>& chars = byteChars();
    const size_t at = out.size();
    out.resize(at + bytes.size());
    char16_t* o = out.data() + at;
    for (const char c : bytes) {
        *o++ = chars[static_cast<unsigned char>(c)];
    }
}

}  // namespace

// Calls `bytes` with each block held as bytes and `emit` with each character of the UTF-16
// blocks, in text order; a surrogate pair split between two blocks is one code point, an
// unpaired surrogate, which is no character, U+FFFD.
template <typename Bytes, typename Emit>
void TextBuffer::forEachCodePoint(Bytes bytes, Emit emit) const {
    forEachCodePointIn(0, blocks_.size(), bytes, emit);
}

template <typename Bytes, typename Emit>
void TextBuffer::forEachCodePointIn(size_t first, size_t last, Bytes bytes, Emit emit) const {
    char16_t pending = 0;
    for (size_t b = first; b < last; ++b) {
        const Block& block = blocks_[b];
        if (!block.isWide) {
            if (std::exchange(pending, 0) != 0) {
                emit(utf8::kReplacement);
            }
            bytes(std::string_view(block.narrow));
            continue;
        }
        for (const char16_t u : block.wide) {
            if (pending != 0) {
                const char16_t high = std::exchange(pending, 0);
                if (isLowSurrogate(u)) {
                    emit(0x10000 + ((char32_t{high} - 0xD800) << 10) + (u - 0xDC00));
                    continue;
                }
                emit(utf8::kReplacement);
            }
            if (isHighSurrogate(u)) {
                pending = u;
            } else {
                emit(isLowSurrogate(u) ? utf8::kReplacement : char32_t{u});
            }
        }
    }
    // A high surrogate left at the range's end: the block after it holds bytes (or there is
    // none), which ends the pair unfinished either way.
    if (pending != 0) {
        emit(utf8::kReplacement);
    }
}

template <typename Emit>
void TextBuffer::forEachWideCodePoint(Emit emit) const {
    forEachCodePoint([](std::string_view) {}, emit);
}

TextBuffer::TextBuffer(int blockLength)
    : blockLength_(std::max(1, blockLength)), blocks_(1), blockStarts_{0, 0} {}

void TextBuffer::assignUtf8(std::string_view bytes) {
    blocks_.clear();
    blockStarts_.clear();
    starts_.clear();
    starts_.reserve(bytes.size() / 24 + 16);
    starts_.push_back(0);
    stepLine_ = 0;
    stepLength_ = 0;
    lastBlock_ = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    int position = 0;
    do {
        // One block: at most blockLength_ characters (UTF-16 units), never more than one per
        // byte (CR LF gives one, a character above U+007F takes two bytes or more, a surrogate
        // pair four); a pair is never split between two blocks. The block holds bytes until a
        // character with no Windows-1252 byte comes, then UTF-16 from there on.
        Block& block = blocks_.emplace_back();
        block.narrow.resize(static_cast<size_t>(blockLength_));
        char* const base = block.narrow.data();
        char* o = base;
        char* const full = base + blockLength_;
        while (p != end && o != full) {
            if (*p < 0x80) {
                copyAscii(p, end, o, base, position, starts_);
                continue;
            }
            const int n = utf8::sequenceAt(p, static_cast<size_t>(end - p));
            const int b = n <= 0 ? -1 : byteOf(utf8::codePointOf(p, n));
            if (b < 0) {
                break;
            }
            *o++ = static_cast<char>(b);
            p += n;
        }
        const size_t narrowCount = static_cast<size_t>(o - base);
        if (p == end || o == full) {
            block.narrow.resize(narrowCount);
        } else {
            block.isWide = true;
            block.wide.reserve(static_cast<size_t>(blockLength_));
            appendWide(block.wide, std::string_view(base, narrowCount));
            block.narrow = std::string();
            block.wide.resize(static_cast<size_t>(blockLength_));
            char16_t* const wbase = block.wide.data();
            char16_t* w = wbase + narrowCount;
            char16_t* const wfull = wbase + blockLength_;
            while (p != end && w != wfull) {
                if (*p < 0x80) {
                    copyAscii(p, end, w, wbase, position, starts_);
                    continue;
                }
                const int n = utf8::sequenceAt(p, static_cast<size_t>(end - p));
                if (n <= 0) {
                    *w++ = static_cast<char16_t>(utf8::kReplacement);  // not text: never in memory
                    ++p;
                    continue;
                }
                const char32_t cp = utf8::codePointOf(p, n);
                if (cp >= 0x10000) {
                    if (wfull - w < 2) {
                        break;  // the pair starts the next block
                    }
                    *w++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                    *w++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    *w++ = static_cast<char16_t>(cp);
                }
                p += n;
            }
            block.wide.resize(static_cast<size_t>(w - wbase));
        }
        blockStarts_.push_back(position);
        position += static_cast<int>(block.size());
    } while (p != end);
    blockStarts_.push_back(position);
}

namespace {

// A character's UTF-8 bytes (a line break's as the line break of `ends`).
struct Utf8Bytes {
    std::array<char, 4> bytes{};
    unsigned char length = 0;
};

Utf8Bytes utf8Bytes(char32_t c, LineEnds ends) {
    Utf8Bytes out;
    std::string s;
    if (c == u'\n') {
        s = lineBreak(ends);
    } else {
        utf8::appendUtf8(s, c);
    }
    std::copy(s.begin(), s.end(), out.bytes.begin());
    out.length = static_cast<unsigned char>(s.size());
    return out;
}

// The UTF-8 bytes of the character each Windows-1252 byte stands for.
std::array<Utf8Bytes, 256> byteUtf8Table(LineEnds ends) {
    std::array<Utf8Bytes, 256> t{};
    for (int b = 0; b < 256; ++b) {
        t[static_cast<size_t>(b)] = utf8Bytes(byteChars()[static_cast<size_t>(b)], ends);
    }
    return t;
}

const std::array<Utf8Bytes, 256>& byteUtf8(LineEnds ends) {
    static const std::array<Utf8Bytes, 256> crLf = byteUtf8Table(LineEnds::CrLf);
    static const std::array<Utf8Bytes, 256> lf = byteUtf8Table(LineEnds::Lf);
    return ends == LineEnds::Lf ? lf : crLf;
}

}  // namespace

namespace {

// Calls `special` with the index of every byte of `bytes` that is a line break or above 0x7F
// (the only bytes whose UTF-8 differs from themselves), sixteen bytes tested at a time.
template <typename Special>
void forEachSpecialByte(std::string_view bytes, Special special) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i lineBreak = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(v)) |
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineBreak)));
        while (mask != 0) {
            special(i + static_cast<size_t>(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (p[i] >= 0x80 || p[i] == '\n') {
            special(i);
        }
    }
}

}  // namespace

void TextBuffer::writeUtf8(std::string& out, LineEnds ends) const {
    const Utf8Slices slices = sliceUtf8(ends);
    out.resize(slices.offsets.back());
    fillUtf8(slices, ends, out.data());
}

ByteBuffer TextBuffer::utf8Buffer(LineEnds ends) const {
    const Utf8Slices slices = sliceUtf8(ends);
    ByteBuffer out(slices.offsets.back());
    fillUtf8(slices, ends, out.data());
    return out;
}

TextBuffer::Utf8Slices TextBuffer::sliceUtf8(LineEnds ends) const {
    // The text in slices of whole blocks, each starting at a block of bytes (or the text's
    // start), so no character spans two slices; each slice is sized, a few at once. A block of
    // bytes is its own UTF-8 but for its line breaks and high bytes.
    const std::array<Utf8Bytes, 256>& narrow = byteUtf8(ends);
    const size_t breakLength = lineBreak(ends).size();
    const size_t blocks = blocks_.size();
    const size_t slices = threadsFor(blocks, kWriteBlocksPerThread, kWriteThreads);
    std::vector<size_t> cuts(slices + 1, blocks);
    cuts[0] = 0;
    for (size_t t = 1; t < slices; ++t) {
        size_t b = std::max(cuts[t - 1], blocks * t / slices);
        while (b < blocks && blocks_[b].isWide) {
            ++b;
        }
        cuts[t] = b;
    }
    std::vector<size_t> offsets(slices + 1, 0);
    runInParallel(slices, [&](size_t t) {
        size_t size = 0;
        forEachCodePointIn(
            cuts[t], cuts[t + 1],
            [&size, &narrow](std::string_view bytes) {
                size += bytes.size();
                forEachSpecialByte(bytes, [&](size_t i) {
                    size += narrow[static_cast<unsigned char>(bytes[i])].length - 1u;
                });
            },
            [&size, breakLength](char32_t c) {
                size += c < 0x80      ? (c == u'\n' ? breakLength : 1)
                        : c < 0x800   ? 2
                        : c < 0x10000 ? 3
                                      : 4;
            });
        offsets[t + 1] = size;
    });
    for (size_t t = 0; t < slices; ++t) {
        offsets[t + 1] += offsets[t];
    }
    return {std::move(cuts), std::move(offsets)};
}

void TextBuffer::fillUtf8(const Utf8Slices& slices, LineEnds ends, char* out) const {
    // Each slice is written in one pass into its part of `out`, a few slices at once (so the
    // pages of fresh storage are first touched on those threads).
    const std::array<Utf8Bytes, 256>& narrow = byteUtf8(ends);
    const std::vector<size_t>& cuts = slices.cuts;
    runInParallel(cuts.size() - 1, [&](size_t t) {
        char* o = out + slices.offsets[t];
        forEachCodePointIn(
            cuts[t], cuts[t + 1],
            [&o, &narrow](std::string_view bytes) {
                size_t copied = 0;
                forEachSpecialByte(bytes, [&](size_t i) {
                    std::memcpy(o, bytes.data() + copied, i - copied);
                    o += i - copied;
                    const Utf8Bytes& e = narrow[static_cast<unsigned char>(bytes[i])];
                    std::memcpy(o, e.bytes.data(), e.length);
                    o += e.length;
                    copied = i + 1;
                });
                std::memcpy(o, bytes.data() + copied, bytes.size() - copied);
                o += bytes.size() - copied;
            },
            [&o, ends](char32_t c) {
                if (c == u'\n') {
                    const std::string_view lineEnd = lineBreak(ends);
                    o = std::copy(lineEnd.begin(), lineEnd.end(), o);
                } else {
                    o = utf8::putUtf8(o, c);
                }
            });
    });
}

char16_t TextBuffer::at(int pos) const {
    const int b = blockOf(pos);
    const Block& block = blocks_[static_cast<size_t>(b)];
    const size_t i = static_cast<size_t>(pos - blockStarts_[static_cast<size_t>(b)]);
    return block.isWide ? block.wide[i] : byteChars()[static_cast<unsigned char>(block.narrow[i])];
}

std::u16string TextBuffer::slice(int from, int to) const {
    from = std::clamp(from, 0, length());
    to = std::clamp(to, from, length());
    std::u16string out;
    out.reserve(static_cast<size_t>(to - from));
    for (int b = blockOf(from); b < blockCount() && blockStart(b) < to; ++b) {
        const int start = blockStart(b);
        const Block& block = blocks_[static_cast<size_t>(b)];
        const size_t a = static_cast<size_t>(std::max(from, start) - start);
        const size_t z = std::min(static_cast<size_t>(to - start), block.size());
        if (z <= a) {
            continue;
        }
        if (block.isWide) {
            out.append(block.wide, a, z - a);
        } else {
            appendWide(out, std::string_view(block.narrow).substr(a, z - a));
        }
    }
    return out;
}

std::u16string_view TextBuffer::block(int b, std::u16string& scratch) const {
    const Block& block = blocks_[static_cast<size_t>(b)];
    if (block.isWide) {
        return block.wide;
    }
    scratch.clear();
    appendWide(scratch, block.narrow);
    return scratch;
}

int TextBuffer::blockOf(int pos) const {
    const int last = blockCount() - 1;
    const int b = lastBlock_;
    if (b <= last && blockStarts_[static_cast<size_t>(b)] <= pos &&
        (pos < blockStarts_[static_cast<size_t>(b) + 1] || b == last)) {
        return b;
    }
    // The last block whose start is at or before pos (empty blocks never stand before others).
    const auto it = std::upper_bound(blockStarts_.begin(), blockStarts_.begin() + last + 1, pos);
    const int found = std::clamp(static_cast<int>(it - blockStarts_.begin()) - 1, 0, last);
    lastBlock_ = found;
    return found;
}

int TextBuffer::lineOf(int pos) const {
    // The last line starting at or before pos; starts rise even with the deferred shift.
    int lo = 0;
    int hi = lineCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (lineStart(mid) <= pos) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

void TextBuffer::moveStep(int line) {
    if (stepLength_ == 0) {
        stepLine_ = line;
        return;
    }
    if (line > stepLine_) {
        for (int i = stepLine_ + 1; i <= line; ++i) {
            starts_[static_cast<size_t>(i)] += stepLength_;
        }
    } else {
        for (int i = line + 1; i <= stepLine_; ++i) {
            starts_[static_cast<size_t>(i)] -= stepLength_;
        }
    }
    stepLine_ = line;
}

template <typename Text>
void TextBuffer::replaceBlocks(int first, int last, Text&& text) {
    constexpr bool wide = std::is_same_v<std::decay_t<Text>, std::u16string>;
    std::vector<Block> pieces;
    const size_t n = static_cast<size_t>(blockLength_);
    const auto add = [&pieces](auto&& part) {
        Block& block = pieces.emplace_back();
        block.isWide = wide;
        if constexpr (wide) {
            block.wide = std::move(part);
        } else {
            block.narrow = std::move(part);
        }
    };
    if (text.size() <= 2 * n) {
        if (!text.empty() || blockCount() == last - first + 1) {
            add(std::move(text));  // an empty block only when it is the only one
        }
    } else {
        for (size_t at = 0; at < text.size(); at += n) {
            add(text.substr(at, n));
        }
    }
    blocks_.erase(blocks_.begin() + first, blocks_.begin() + last + 1);
    blocks_.insert(blocks_.begin() + first, std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
    blockStarts_.resize(blocks_.size() + 1);
    renumberFrom(std::min(first, blockCount() - 1));
}

void TextBuffer::renumberFrom(int block) {
    for (size_t b = static_cast<size_t>(block); b < blocks_.size(); ++b) {
        blockStarts_[b + 1] = blockStarts_[b] + static_cast<int>(blocks_[b].size());
    }
    lastBlock_ = 0;
}

void TextBuffer::replace(int from, int to, std::u16string_view text) {
    from = std::clamp(from, 0, length());
    to = std::clamp(to, from, length());
    const int first = lineOf(from);
    const int last = lineOf(to);
    moveStep(first);
    const int delta = static_cast<int>(text.size()) - (to - from);

    // Lines first+1..last start inside the removed text; the new text's breaks start new ones.
    // New starts are stored less the shift that applies to every line after `first`.
    auto erased = starts_.erase(starts_.begin() + first + 1, starts_.begin() + last + 1);
    std::vector<int> added;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == u'\n') {
            added.push_back(from + static_cast<int>(k) + 1 - stepLength_ - delta);
        }
    }
    starts_.insert(erased, added.begin(), added.end());
    stepLength_ += delta;

    // The text: within one block it is edited in place, otherwise the blocks it touches are
    // joined around the new text. Bytes stay bytes while the new text has a byte for each
    // character.
    const int firstBlock = blockOf(from);
    const int lastBlock = blockOf(to);
    Block& block = blocks_[static_cast<size_t>(firstBlock)];
    Block& endBlock = blocks_[static_cast<size_t>(lastBlock)];
    const size_t offset = static_cast<size_t>(from - blockStart(firstBlock));
    const size_t endOffset = static_cast<size_t>(to - blockStart(lastBlock));
    const size_t removed = static_cast<size_t>(to - from);
    std::optional<std::string> bytes;
    if (!block.isWide && !endBlock.isWide) {
        bytes = narrowed(text);
    }
    const auto widen = [](Block& b) {
        if (!b.isWide) {
            appendWide(b.wide, b.narrow);
            b.narrow = std::string();
            b.isWide = true;
        }
    };
    if (firstBlock == lastBlock &&
        block.size() - removed + text.size() <= 2 * static_cast<size_t>(blockLength_)) {
        if (bytes) {
            block.narrow.replace(offset, removed, *bytes);
        } else {
            widen(block);
            block.wide.replace(offset, removed, text);
        }
        if (block.size() == 0 && blockCount() > 1) {
            replaceBlocks(firstBlock, firstBlock, std::string());
            return;
        }
        renumberFrom(firstBlock);
        return;
    }
    if (bytes) {
        std::string joined = block.narrow.substr(0, offset);
        joined += *bytes;
        joined.append(endBlock.narrow, endOffset);
        replaceBlocks(firstBlock, lastBlock, std::move(joined));
        return;
    }
    widen(block);
    widen(endBlock);
    std::u16string joined = block.wide.substr(0, offset);
    joined += text;
    joined.append(endBlock.wide, endOffset);
    replaceBlocks(firstBlock, lastBlock, std::move(joined));
}

}  // namespace tw::ui
