#pragma once
// The search for one case-folded term in case-folded records.

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {

namespace term_scan {

// Tests the start positions 0 .. starts - 1 of `text` (every one leaves room for the term) and
// returns true at the first that `confirm` accepts. A start is a candidate when its byte and
// the byte `lastOffset` after it, each with the bits of `Mask` set, are `first` and `final`;
// with SSE2 sixteen starts are tested at once, so only real candidates reach `confirm`.
template <unsigned char Mask, typename Confirm>
bool scanStarts(const unsigned char* text, size_t starts, unsigned char first, unsigned char final,
                size_t lastOffset, Confirm confirm) {
    size_t p = 0;
#if defined(__SSE2__)
    const auto load = [](const unsigned char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if constexpr (Mask == 0) {
            return bytes;
        } else {
            return _mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(Mask)));
        }
    };
    const __m128i f = _mm_set1_epi8(static_cast<char>(first));
    const __m128i l = _mm_set1_epi8(static_cast<char>(final));
    for (; p + 16 <= starts; p += 16) {
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(load(text + p), f),
                                          _mm_cmpeq_epi8(load(text + p + lastOffset), l));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        while (mask != 0) {
            if (confirm(p + static_cast<size_t>(std::countr_zero(mask)))) {
                return true;
            }
            mask &= mask - 1;
        }
    }
#endif
    for (; p < starts; ++p) {
        if ((text[p] | Mask) == first && (text[p + lastOffset] | Mask) == final && confirm(p)) {
            return true;
        }
    }
    return false;
}

}  // namespace term_scan

// Search for one folded term in folded records, prepared once and run over many records: the
// candidates have the term's first and last bytes where they stand (term_scan::scanStarts),
// and only they are compared whole.
class TermMatcher {
public:
    explicit TermMatcher(std::string_view foldedTerm)
        : term_(reinterpret_cast<const unsigned char*>(foldedTerm.data())),
          length_(foldedTerm.size()) {}

    bool matches(std::string_view folded) const {
        if (folded.empty()) {
            return false;
        }
        if (length_ == 0) {
            return true;
        }
        if (length_ > folded.size()) {
            return false;
        }
        const auto* text = reinterpret_cast<const unsigned char*>(folded.data());
        if (length_ == 1) {
            return std::memchr(text, term_[0], folded.size()) != nullptr;
        }
        return scan(text, folded.size() - length_ + 1);
    }

private:
    // True when the term stands at `start` (its first and last bytes already match).
    bool matchesAt(const unsigned char* text, size_t start) const {
        return std::memcmp(text + start + 1, term_ + 1, length_ - 2) == 0;
    }

    // Tests the start positions 0 .. starts - 1 (every one leaves room for the whole term).
    bool scan(const unsigned char* text, size_t starts) const {
        return term_scan::scanStarts<0>(text, starts, term_[0], term_[length_ - 1], length_ - 1,
                                        [&](size_t p) { return matchesAt(text, p); });
    }

    const unsigned char* term_;
    size_t length_;
};

// Search for a folded term of ASCII characters alone in records as they are, ignoring the case
// of ASCII letters: what the search of the folded record finds wherever no character beyond
// ASCII folds to ASCII (true of Windows-1252's folding; in Unicode's only the Kelvin sign and
// the long s do, see mayFoldToAscii). A candidate start has the term's first and last bytes
// with the case bit set alike, sixteen starts tested at once with SSE2.
class AsciiTermMatcher {
public:
    explicit AsciiTermMatcher(std::string_view foldedTerm)
        : term_(reinterpret_cast<const unsigned char*>(foldedTerm.data())),
          length_(foldedTerm.size()) {}

    bool matches(std::string_view record) const {
        if (record.empty()) {
            return false;
        }
        if (length_ == 0) {
            return true;
        }
        if (length_ > record.size()) {
            return false;
        }
        const auto* text = reinterpret_cast<const unsigned char*>(record.data());
        return term_scan::scanStarts<0x20>(text, record.size() - length_ + 1, term_[0] | 0x20,
                                           term_[length_ - 1] | 0x20, length_ - 1,
                                           [&](size_t p) { return matchesAt(text, p); });
    }

    // True when `record` may hold a character beyond ASCII that Unicode folds to ASCII: the
    // Kelvin sign U+212A (E2 84 AA) folds to "k", the long s U+017F (C5 BF) to "s".
    static bool mayFoldToAscii(std::string_view record) {
        return record.find("\xE2\x84\xAA") != std::string_view::npos ||
               record.find("\xC5\xBF") != std::string_view::npos;
    }

private:
    // True when the term stands at `start`, ASCII letters of the record taken in lower case.
    bool matchesAt(const unsigned char* text, size_t start) const {
        for (size_t k = 0; k < length_; ++k) {
            unsigned char c = text[start + k];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<unsigned char>(c + ('a' - 'A'));
            }
            if (c != term_[k]) {
                return false;
            }
        }
        return true;
    }

    const unsigned char* term_;
    size_t length_;
};

}  // namespace tw
