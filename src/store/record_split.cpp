#include "store/record_split.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/parallel.h"

namespace tw {

namespace {

constexpr std::size_t kMarkLength = 4;  // "++++"
// The most slices (and threads) of one split.
constexpr std::size_t kMostSlices = 8;

bool isRecordEdge(char c) {
    return c == '\r' || c == '\n' || c == ' ';
}

// The record between `from` and `to` of `text`, without CR, LF and spaces at either end.
std::string_view trimmedRecord(std::string_view text, std::size_t from, std::size_t to) {
    while (from < to && isRecordEdge(text[from])) {
        ++from;
    }
    while (to > from && isRecordEdge(text[to - 1])) {
        --to;
    }
    return text.substr(from, to - from);
}

bool fourPlusAt(const char* p) {
    return p[0] == '+' && p[1] == '+' && p[2] == '+' && p[3] == '+';
}

// The first offset from `pos` on at which four plus signs lie within `text`, or the text's
// size. A run of fewer is passed over as the text it is; phone numbers hold many single ones.
std::size_t findFourPlus(std::string_view text, std::size_t pos) {
    const char* const p = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    // Sixteen places at a time: the plus signs among the sixteen bytes first (almost always
    // none), and only then whether the three bytes after each are plus signs too.
    const __m128i plus = _mm_set1_epi8('+');
    auto plusMask = [&](std::size_t at) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), plus)));
    };
    while (size - pos >= 16 + kMarkLength - 1) {
        unsigned mask = plusMask(pos);
        if (mask != 0) {
            mask &= plusMask(pos + 1) & plusMask(pos + 2) & plusMask(pos + 3);
            if (mask != 0) {
                return pos + static_cast<std::size_t>(std::countr_zero(mask));
            }
        }
        pos += 16;
    }
#else
    while (size - pos >= kMarkLength) {
        const void* found = std::memchr(p + pos, '+', size - pos - (kMarkLength - 1));
        if (found == nullptr) {
            return size;
        }
        pos = static_cast<std::size_t>(static_cast<const char*>(found) - p);
        if (fourPlusAt(p + pos)) {
            return pos;
        }
        ++pos;
    }
#endif
    for (; size - pos >= kMarkLength; ++pos) {
        if (fourPlusAt(p + pos)) {
            return pos;
        }
    }
    return size;
}

// The records one slice of the text gives: the delimiters in it, and the records between them.
struct SliceRecords {
    std::size_t delimiters = 0;
    // Where the slice's first delimiter begins: the end of the record that began before it.
    std::size_t firstEnd = 0;
    // The records between the slice's delimiters, in order (one fewer than the delimiters).
    std::vector<std::string_view> inner;
    // Where the record after the slice's last delimiter begins.
    std::size_t tail = 0;
};

// Splits text[from, to), where no run of plus signs crosses either end.
void splitSlice(std::string_view text, std::size_t from, std::size_t to, SliceRecords& out) {
    const std::string_view slice = text.substr(0, to);
    std::size_t start = from;  // where the current record began
    std::size_t pos = from;
    // The scan finds a run where its first four plus signs are: the run begins there, since a
    // plus sign before them would have made four a place earlier.
    while ((pos = findFourPlus(slice, pos)) < to) {
        const std::size_t run = pos;
        std::size_t end = run + kMarkLength;
        while (end < to && text[end] == '+') {
            ++end;
        }
        const std::size_t marks = (end - run) / kMarkLength;
        if (out.delimiters == 0) {
            out.firstEnd = run;
        } else {
            out.inner.push_back(trimmedRecord(text, start, run));
        }
        for (std::size_t m = 1; m < marks; ++m) {
            out.inner.push_back(text.substr(run, 0));  // an empty record between two delimiters
        }
        out.delimiters += marks;
        start = run + marks * kMarkLength;
        pos = end;
    }
    out.tail = start;
}

}  // namespace

RecordSpans splitRecordSpansInSlices(std::string_view text, std::span<const std::size_t> cuts) {
    // Where the slices begin: each cut moved on past the run of plus signs it falls in or after.
    const std::vector<std::size_t> starts = partStarts(
        text.size(), cuts, [text](std::size_t at) { return at > 0 && text[at - 1] == '+'; });
    const std::size_t slices = starts.size() - 1;

    std::vector<SliceRecords> found(slices);
    runInParallel(slices, [&](std::size_t s) {
        // Room for records of a hundred bytes or more: more are rare, and then the vector grows.
        found[s].inner.reserve((starts[s + 1] - starts[s]) / 100 + 16);
        splitSlice(text, starts[s], starts[s + 1], found[s]);
    });

    // Where each slice's records go, and where the record that each slice's first delimiter
    // ends began (after the last delimiter of a slice before it, or at the text's start).
    std::vector<std::size_t> firstIndex(slices, 0);
    std::vector<std::size_t> firstStart(slices, 0);
    std::size_t count = 0;
    std::size_t carried = 0;
    for (std::size_t s = 0; s < slices; ++s) {
        firstIndex[s] = count;
        firstStart[s] = carried;
        if (found[s].delimiters > 0) {
            count += found[s].delimiters;
            carried = found[s].tail;
        }
    }
    // Sized without writing: each slice's thread writes (and first touches) its own part.
    RecordSpans records;
    records.reserve(count + 1 + (count + 1) / 16 + 16);
    records.resize(count + 1);
    runInParallel(slices, [&](std::size_t s) {
        const SliceRecords& slice = found[s];
        if (slice.delimiters == 0) {
            return;
        }
        records[firstIndex[s]] = trimmedRecord(text, firstStart[s], slice.firstEnd);
        std::copy(slice.inner.begin(), slice.inner.end(),
                  records.begin() + static_cast<std::ptrdiff_t>(firstIndex[s] + 1));
    });
    records[count] = trimmedRecord(text, carried, text.size());
    return records;
}

RecordSpans splitRecordSpans(std::string_view text) {
    const std::size_t slices = threadsFor(text.size(), kRecordSplitSliceBytes, kMostSlices);
    return splitRecordSpansInSlices(text, evenCuts(text.size(), slices));
}

}  // namespace tw
