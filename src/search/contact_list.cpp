#include "search/contact_list.h"

#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/case_folding.h"
#include "common/local_time.h"
#include "common/record_folding.h"
#include "store/contact_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {

// Lists every record, storing each one back without its leading and trailing spaces.
void DISPLAYC(ProgramState& state, ContactListPort& list) {
    ListRows rows;
    // Room for the rows New appends later, so appending one never moves the whole list.
    rows.reserve(state.records.size() + state.records.size() / 16 + 16);
    for (size_t i = 0; i < state.records.size(); ++i) {
        std::string& record = state.records[i];
        if (!record.empty() && (record.front() == ' ' || record.back() == ' ')) {
            trimInPlace(record, " ");
            refoldRecord(state, i);
        }
        rows.add(recordTitle(record), static_cast<std::int32_t>(i + 1));
    }
    list.replaceRows(std::move(rows));
}

namespace {

// Search for one folded term in folded records, prepared once and run over many records. A
// start position is a candidate when its byte is the term's first byte and the byte at the
// term's end is its last one; with SSE2 sixteen start positions are tested at once, so only
// real candidates reach the comparison of the whole term.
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
        const unsigned char first = term_[0];
        const unsigned char final = term_[length_ - 1];
        const size_t lastOffset = length_ - 1;
        size_t p = 0;
#if defined(__SSE2__)
        const __m128i f = _mm_set1_epi8(static_cast<char>(first));
        const __m128i l = _mm_set1_epi8(static_cast<char>(final));
        for (; p + 16 <= starts; p += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + lastOffset));
            const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, l));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            while (mask != 0) {
                if (matchesAt(text, p + static_cast<size_t>(std::countr_zero(mask)))) {
                    return true;
                }
                mask &= mask - 1;
            }
        }
#endif
        for (; p < starts; ++p) {
            if (text[p] == first && text[p + lastOffset] == final && matchesAt(text, p)) {
                return true;
            }
        }
        return false;
    }

    const unsigned char* term_;
    size_t length_;
};

}  // namespace

bool foldedContains(std::string_view foldedRecord, std::string_view foldedTerm) {
    return TermMatcher(foldedTerm).matches(foldedRecord);
}

bool recordMatches(std::string_view record, std::string_view term, TextEncoding encoding) {
    return foldedContains(foldCase(record, encoding), foldCase(term, encoding));
}

// Lists the records holding the search term, selects and focuses the first row and shows the
// match count with the term in the first column's header.
void SEARCH(ProgramState& state, ContactListPort& list) {
    // The header shows the term as typed, taken before the selection handler can run.
    const std::string typed = state.searchTerm;
    const std::string term = foldCase(typed, state.contactFileEncoding);
    const TermMatcher matcher(term);
    const FoldedRecords& folded = foldedRecords(state);
    // The matches first, then their titles: the titles come from the records themselves, which
    // the scan of the folded copy did not bring into the cache, so they are fetched ahead.
    std::vector<std::int32_t> hits;
    for (size_t i = 0; i < folded.size(); ++i) {
        if (matcher.matches(folded[i])) {
            hits.push_back(static_cast<std::int32_t>(i));
        }
    }
    ListRows rows;
    rows.reserve(hits.size());
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < hits.size(); ++k) {
        if (k + kAhead < hits.size()) {
            __builtin_prefetch(state.records[static_cast<size_t>(hits[k + kAhead])].data());
        }
        const auto i = static_cast<size_t>(hits[k]);
        rows.add(recordTitle(state.records[i]), hits[k] + 1);
    }
    const auto matches = static_cast<std::int64_t>(rows.size());
    list.replaceRows(std::move(rows));
    list.setRowState(0, kRowSelected, kRowSelected);
    LISTVIEW(list, 0, kRowFocused, kRowFocused);
    list.setHeaderText("Matches: " + numberText(matches) + "   \"" + typed + "\"");
}

bool searchFindsRecord(ProgramState& state, std::string_view term) {
    const std::string foldedTerm = foldCase(term, state.contactFileEncoding);
    const TermMatcher matcher(foldedTerm);
    const FoldedRecords& folded = foldedRecords(state);
    for (size_t i = 0; i < folded.size(); ++i) {
        if (matcher.matches(folded[i])) {
            return true;
        }
    }
    return false;
}

// Sets the state bits `mask` of one row of the contact list to those of `stateBits`.
void LISTVIEW(ContactListPort& list, int row, unsigned stateBits, unsigned mask) {
    list.setRowState(row, stateBits, mask);
}

}  // namespace tw
