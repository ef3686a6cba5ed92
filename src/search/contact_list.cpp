#include "search/contact_list.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/cp1252.h"
#include "common/local_time.h"
#include "store/contact_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {

// Lists every record, storing each one back without its leading and trailing spaces.
void DISPLAYC(ProgramState& state, ContactListPort& list) {
    std::vector<ListRow> rows;
    // Room for the rows New appends later, so appending one never moves the whole list.
    rows.reserve(state.records.size() + state.records.size() / 16 + 16);
    for (size_t i = 0; i < state.records.size(); ++i) {
        std::string& record = state.records[i];
        trimInPlace(record, " ");
        rows.push_back({std::string(recordTitle(record)), static_cast<std::int32_t>(i + 1)});
    }
    list.replaceRows(std::move(rows));
}

namespace {

// The raw bytes whose lower case is one given byte: 'a' and 'A', and so on. Windows-1252
// pairs each small letter with at most one capital.
struct CaseVariants {
    std::array<unsigned char, 4> bytes{};
    size_t count = 0;

    CaseVariants() = default;
    CaseVariants(const std::array<unsigned char, 256>& lower, unsigned char lowered) {
        for (int c = 0; c < 256; ++c) {
            if (lower[static_cast<size_t>(c)] == lowered && count < bytes.size()) {
                bytes[count++] = static_cast<unsigned char>(c);
            }
        }
    }
};

// Case-insensitive search for one lowered term, prepared once and run over many records.
// A start position is a candidate when its byte folds to the term's first byte and the byte
// at the term's end folds to its last one; with SSE2 sixteen start positions are tested at
// once by plain byte compares, so only real candidates reach the byte-by-byte check.
class TermMatcher {
public:
    explicit TermMatcher(std::string_view loweredTerm)
        : lower_(lowerTable1252()),
          term_(reinterpret_cast<const unsigned char*>(loweredTerm.data())),
          length_(loweredTerm.size()) {
        if (length_ > 0) {
            first_ = CaseVariants(lower_, term_[0]);
            last_ = CaseVariants(lower_, term_[length_ - 1]);
        }
    }

    bool matches(std::string_view record) const {
        if (record.empty()) {
            return false;
        }
        if (length_ == 0) {
            return true;
        }
        if (length_ > record.size() || first_.count == 0 || last_.count == 0) {
            return false;
        }
        const auto* text = reinterpret_cast<const unsigned char*>(record.data());
        if (length_ == 1) {
            return containsByte(text, record.size());
        }
        return scan(text, record.size() - length_ + 1);
    }

private:
    // A one-byte term: memchr for each case of it.
    bool containsByte(const unsigned char* text, size_t size) const {
        for (size_t v = 0; v < first_.count; ++v) {
            if (std::memchr(text, first_.bytes[v], size) != nullptr) {
                return true;
            }
        }
        return false;
    }

    // True when the term stands at `start`.
    bool matchesAt(const unsigned char* text, size_t start) const {
        for (size_t k = 0; k < length_; ++k) {
            if (lower_[text[start + k]] != term_[k]) {
                return false;
            }
        }
        return true;
    }

    // Tests the start positions 0 .. starts - 1 (every one leaves room for the whole term).
    bool scan(const unsigned char* text, size_t starts) const {
        size_t p = 0;
#if defined(__SSE2__)
        if (first_.count <= 2 && last_.count <= 2) {
            const size_t lastOffset = length_ - 1;
            const __m128i f0 = _mm_set1_epi8(static_cast<char>(first_.bytes[0]));
            const __m128i f1 = _mm_set1_epi8(static_cast<char>(first_.bytes[first_.count - 1]));
            const __m128i l0 = _mm_set1_epi8(static_cast<char>(last_.bytes[0]));
            const __m128i l1 = _mm_set1_epi8(static_cast<char>(last_.bytes[last_.count - 1]));
            for (; p + 16 <= starts; p += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
                const __m128i b =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + lastOffset));
                const __m128i hit =
                    _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                                  _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1)));
                auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
                while (mask != 0) {
                    if (matchesAt(text, p + static_cast<size_t>(std::countr_zero(mask)))) {
                        return true;
                    }
                    mask &= mask - 1;
                }
            }
        }
#endif
        const unsigned char first = term_[0];
        const unsigned char final = term_[length_ - 1];
        for (; p < starts; ++p) {
            if (lower_[text[p]] == first && lower_[text[p + length_ - 1]] == final &&
                matchesAt(text, p)) {
                return true;
            }
        }
        return false;
    }

    const std::array<unsigned char, 256>& lower_;
    const unsigned char* term_;
    size_t length_;
    CaseVariants first_;
    CaseVariants last_;
};

}  // namespace

bool recordMatches(std::string_view record, std::string_view loweredTerm) {
    return TermMatcher(loweredTerm).matches(record);
}

// Lists the records holding the search term, selects and focuses the first row and shows the
// match count with the term in the first column's header.
void SEARCH(ProgramState& state, ContactListPort& list) {
    // The header shows the term as typed, taken before the selection handler can run.
    const std::string typed = state.searchTerm;
    const std::string term = lowered(typed);
    const TermMatcher matcher(term);
    std::vector<ListRow> rows;
    for (size_t i = 0; i < state.records.size(); ++i) {
        if (matcher.matches(state.records[i])) {
            rows.push_back(
                {std::string(recordTitle(state.records[i])), static_cast<std::int32_t>(i + 1)});
        }
    }
    const auto matches = static_cast<std::int64_t>(rows.size());
    list.replaceRows(std::move(rows));
    list.setRowState(0, kRowSelected, kRowSelected);
    LISTVIEW(list, 0, kRowFocused, kRowFocused);
    list.setHeaderText("Matches: " + numberText(matches) + "   \"" + typed + "\"");
}

// Sets the state bits `mask` of one row of the contact list to those of `stateBits`.
void LISTVIEW(ContactListPort& list, int row, unsigned stateBits, unsigned mask) {
    list.setRowState(row, stateBits, mask);
}

}  // namespace tw
