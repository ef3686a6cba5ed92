#include "ui/text_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/cp1252.h"

namespace tw::ui {
namespace {

// Room kept free for typing after a whole text is shown, and the least a growth adds.
constexpr size_t kMinGap = 1 << 16;

// Byte -> character, taken from the code page's own conversion.
const std::array<char16_t, 256>& decodeTable() {
    static const std::array<char16_t, 256> table = [] {
        std::string all(256, '\0');
        for (int b = 0; b < 256; ++b) {
            all[static_cast<size_t>(b)] = static_cast<char>(b);
        }
        const std::u16string wide = toUtf16(all);
        std::array<char16_t, 256> t{};
        std::copy(wide.begin(), wide.end(), t.begin());
        return t;
    }();
    return table;
}

// The byte for a character: U+0000-U+00FF by table, the code page's other characters by a
// short search, '?' for the rest.
class Encoder {
public:
    Encoder() {
        const std::array<char16_t, 256>& dec = decodeTable();
        latin_.fill('?');
        for (int b = 0; b < 256; ++b) {
            const char16_t u = dec[static_cast<size_t>(b)];
            if (u < 0x100) {
                latin_[u] = static_cast<char>(b);
            } else {
                high_[highCount_++] = {u, static_cast<char>(b)};
            }
        }
    }
    char byte(char16_t u) const {
        if (u < 0x100) {
            return latin_[u];
        }
        for (size_t i = 0; i < highCount_; ++i) {
            if (high_[i].first == u) {
                return high_[i].second;
            }
        }
        return '?';
    }

private:
    std::array<char, 256> latin_{};
    std::array<std::pair<char16_t, char>, 32> high_{};
    size_t highCount_ = 0;
};

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

void TextBuffer::assign8(std::string_view bytes) {
    const std::array<char16_t, 256>& dec = decodeTable();
    const size_t gap = kMinGap;
    // One character per byte at most: CR LF shrinks to one.
    data_.reset(new char16_t[gap + bytes.size()]);
    starts_.clear();
    starts_.reserve(bytes.size() / 24 + 16);
    starts_.push_back(0);
    stepLine_ = 0;
    stepLength_ = 0;
    char16_t* const base = data_.get() + gap;
    char16_t* o = base;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p != end) {
        const unsigned char c = *p++;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && p != end && *p == '\n') {
                ++p;
            }
            *o++ = u'\n';
            starts_.push_back(static_cast<int>(o - base));
        } else {
            *o++ = dec[c];
        }
    }
    gapStart_ = 0;
    gapEnd_ = gap;
    capacity_ = gap + static_cast<size_t>(o - base);
}

void TextBuffer::write8(std::string& out) const {
    static const Encoder encoder;
    const auto [before, after] = parts();
    const size_t breaks = static_cast<size_t>(lineCount() - 1);
    out.resize(before.size() + after.size() + breaks);
    char* o = out.data();
    // A surrogate pair split by the gap is still one character.
    char16_t pending = 0;
    for (const std::u16string_view part : {before, after}) {
        for (const char16_t u : part) {
            if (pending != 0) {
                pending = 0;
                if (isLowSurrogate(u)) {
                    continue;  // the '?' for the pair is already out
                }
            }
            if (u < 0x80) {
                if (u == u'\n') {
                    *o++ = '\r';
                }
                *o++ = static_cast<char>(u);
            } else if (isHighSurrogate(u)) {
                *o++ = '?';
                pending = u;
            } else {
                *o++ = encoder.byte(u);
            }
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

std::u16string TextBuffer::slice(int from, int to) const {
    from = std::clamp(from, 0, length());
    to = std::clamp(to, from, length());
    std::u16string out(static_cast<size_t>(to - from), u'\0');
    copyTo(from, to, out.data());
    return out;
}

void TextBuffer::copyTo(int from, int to, char16_t* out) const {
    const size_t f = static_cast<size_t>(from);
    const size_t t = static_cast<size_t>(to);
    if (f < gapStart_) {
        const size_t n = std::min(t, gapStart_) - f;
        std::memcpy(out, data_.get() + f, n * sizeof(char16_t));
        out += n;
    }
    if (t > gapStart_) {
        const size_t s = std::max(f, gapStart_);
        std::memcpy(out, data_.get() + s + gapLength(), (t - s) * sizeof(char16_t));
    }
}

std::pair<std::u16string_view, std::u16string_view> TextBuffer::parts() const {
    if (!data_) {
        return {};
    }
    return {std::u16string_view(data_.get(), gapStart_),
            std::u16string_view(data_.get() + gapEnd_, capacity_ - gapEnd_)};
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

void TextBuffer::moveGap(size_t pos) {
    char16_t* d = data_.get();
    if (pos < gapStart_) {
        const size_t n = gapStart_ - pos;
        std::memmove(d + gapEnd_ - n, d + pos, n * sizeof(char16_t));
        gapStart_ -= n;
        gapEnd_ -= n;
    } else if (pos > gapStart_) {
        const size_t n = pos - gapStart_;
        std::memmove(d + gapStart_, d + gapEnd_, n * sizeof(char16_t));
        gapStart_ += n;
        gapEnd_ += n;
    }
}

void TextBuffer::ensureGap(size_t needed) {
    if (gapLength() >= needed) {
        return;
    }
    const size_t used = capacity_ - gapLength();
    const size_t gap = needed + std::max(kMinGap, used / 16);
    std::unique_ptr<char16_t[]> grown(new char16_t[used + gap]);
    const size_t after = capacity_ - gapEnd_;
    if (data_) {
        std::memcpy(grown.get(), data_.get(), gapStart_ * sizeof(char16_t));
        std::memcpy(grown.get() + gapStart_ + gap, data_.get() + gapEnd_, after * sizeof(char16_t));
    }
    data_ = std::move(grown);
    gapEnd_ = gapStart_ + gap;
    capacity_ = used + gap;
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

    if (!data_) {
        ensureGap(text.size());
    }
    moveGap(static_cast<size_t>(from));
    gapEnd_ += static_cast<size_t>(to - from);
    ensureGap(text.size());
    std::memcpy(data_.get() + gapStart_, text.data(), text.size() * sizeof(char16_t));
    gapStart_ += text.size();
}

}  // namespace tw::ui
