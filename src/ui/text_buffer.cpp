#include "ui/text_buffer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "common/utf8.h"

namespace tw::ui {
namespace {

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Calls `emit` with each character of the blocks in order, a surrogate pair split between two
// of them included, as one code point; an unpaired surrogate, which is no character, as U+FFFD.
template <typename Emit>
void forEachCodePoint(const std::vector<std::u16string>& blocks, Emit emit) {
    char16_t pending = 0;
    for (const std::u16string& part : blocks) {
        for (const char16_t u : part) {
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
    if (pending != 0) {
        emit(utf8::kReplacement);
    }
}

}  // namespace

TextBuffer::TextBuffer(int blockLength)
    : blockLength_(std::max(1, blockLength)), blocks_(1), blockStarts_{0, 0} {}

void TextBuffer::assign8(std::string_view bytes) {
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
        // pair four); a pair is never split between two blocks.
        std::u16string& block = blocks_.emplace_back();
        block.resize(static_cast<size_t>(blockLength_));
        char16_t* const base = block.data();
        char16_t* o = base;
        char16_t* const full = base + blockLength_;
        while (p != end && o != full) {
            const unsigned char c = *p;
            if (c < 0x80) {
                ++p;
                if (c == '\r' || c == '\n') {
                    if (c == '\r' && p != end && *p == '\n') {
                        ++p;
                    }
                    *o++ = u'\n';
                    starts_.push_back(position + static_cast<int>(o - base));
                } else {
                    *o++ = c;
                }
                continue;
            }
            const int n = utf8::sequenceAt(p, static_cast<size_t>(end - p));
            if (n <= 0) {
                *o++ = static_cast<char16_t>(utf8::kReplacement);  // not text: never in memory
                ++p;
                continue;
            }
            const char32_t cp = utf8::codePointOf(p, n);
            if (cp >= 0x10000) {
                if (full - o < 2) {
                    break;  // the pair starts the next block
                }
                *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                *o++ = static_cast<char16_t>(cp);
            }
            p += n;
        }
        block.resize(static_cast<size_t>(o - base));
        blockStarts_.push_back(position);
        position += static_cast<int>(o - base);
    } while (p != end);
    blockStarts_.push_back(position);
}

void TextBuffer::write8(std::string& out) const {
    // The exact size first, so the text is written in one pass into storage of its own size.
    size_t size = 0;
    forEachCodePoint(blocks_, [&size](char32_t c) {
        size += c < 0x80 ? (c == u'\n' ? 2 : 1) : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    });
    out.clear();
    out.reserve(size);
    forEachCodePoint(blocks_, [&out](char32_t c) {
        if (c == u'\n') {
            out.append("\r\n", 2);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            utf8::appendUtf8(out, c);
        }
    });
}

std::u16string TextBuffer::slice(int from, int to) const {
    from = std::clamp(from, 0, length());
    to = std::clamp(to, from, length());
    std::u16string out;
    out.reserve(static_cast<size_t>(to - from));
    for (int b = blockOf(from); b < blockCount() && blockStart(b) < to; ++b) {
        const int start = blockStart(b);
        const std::u16string& block = blocks_[static_cast<size_t>(b)];
        const int a = std::max(from, start) - start;
        const int z = std::min(to - start, static_cast<int>(block.size()));
        if (z > a) {
            out.append(block, static_cast<size_t>(a), static_cast<size_t>(z - a));
        }
    }
    return out;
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

void TextBuffer::replaceBlocks(int first, int last, std::u16string&& text) {
    std::vector<std::u16string> pieces;
    const size_t n = static_cast<size_t>(blockLength_);
    if (text.size() <= 2 * n) {
        pieces.push_back(std::move(text));
    } else {
        for (size_t at = 0; at < text.size(); at += n) {
            pieces.push_back(text.substr(at, n));
        }
    }
    if (pieces.size() == 1 && pieces.front().empty() && blockCount() > last - first + 1) {
        pieces.clear();  // no empty block among others
    }
    blocks_.erase(blocks_.begin() + first, blocks_.begin() + last + 1);
    blocks_.insert(blocks_.begin() + first, std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
    if (blocks_.empty()) {
        blocks_.emplace_back();
    }
    blockStarts_.resize(blocks_.size() + 1);
    const size_t from = static_cast<size_t>(std::min(first, blockCount() - 1));
    for (size_t b = from; b < blocks_.size(); ++b) {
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
    // joined around the new text.
    const int firstBlock = blockOf(from);
    const int lastBlock = blockOf(to);
    std::u16string& block = blocks_[static_cast<size_t>(firstBlock)];
    const size_t offset = static_cast<size_t>(from - blockStart(firstBlock));
    const size_t removed = static_cast<size_t>(to - from);
    if (firstBlock == lastBlock &&
        block.size() - removed + text.size() <= 2 * static_cast<size_t>(blockLength_)) {
        block.replace(offset, removed, text);
        if (block.empty() && blockCount() > 1) {
            replaceBlocks(firstBlock, firstBlock, {});
            return;
        }
        for (size_t b = static_cast<size_t>(firstBlock); b < blocks_.size(); ++b) {
            blockStarts_[b + 1] = blockStarts_[b] + static_cast<int>(blocks_[b].size());
        }
        return;
    }
    std::u16string joined = block.substr(0, offset);
    joined += text;
    const std::u16string& end = blocks_[static_cast<size_t>(lastBlock)];
    joined.append(end, static_cast<size_t>(to - blockStart(lastBlock)));
    replaceBlocks(firstBlock, lastBlock, std::move(joined));
}

}  // namespace tw::ui
