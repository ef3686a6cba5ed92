#include "store/record_merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "common/parallel.h"
#include "common/trim.h"
#include "common/unaligned.h"
#include "store/record_table.h"

namespace tw {

namespace {

using Match = std::pair<std::size_t, std::size_t>;

// A record as a load reads it back from the file: a saved text keeps the line breaks typed at
// its end in the table, but not in crm.txt.
std::string_view asStored(std::string_view record) {
    return trimChars(record, "\r\n ");
}

// Records per thread when a table is hashed on several (a thread starts in far less time than
// it takes to hash these).
constexpr std::size_t kRecordsPerHashThread = 1 << 14;
// The comparisons the edit-distance search may make on one range before the unique records
// of the range anchor it instead.
constexpr std::size_t kSearchWork = std::size_t{1} << 26;
constexpr std::size_t kMinEdits = 16;
constexpr std::size_t kMaxEdits = 2000;
// Work of the whole match, per record of both sequences, beyond which the ranges left are
// taken as changed whole (so two unrelated versions cannot take quadratic time).
constexpr std::size_t kWorkPerRecord = 256;

// A rectangle of the two sequences still to be matched: a[a0, a1) against b[b0, b1).
struct Range {
    std::size_t a0, a1, b0, b1;
};

// Myers' greedy search for the shortest edit script of r, giving its matches; false (nothing
// given) when it takes more than maxEdits insertions and deletions. `tried` gets the number of
// edits it went through.
bool shortestEditMatches(std::span<const RecordHash> a, std::span<const RecordHash> b,
                         const Range& r, std::size_t maxEdits, std::vector<Match>& out,
                         std::size_t& tried) {
    const auto n = static_cast<std::ptrdiff_t>(r.a1 - r.a0);
    const auto m = static_cast<std::ptrdiff_t>(r.b1 - r.b0);
    const auto limit =
        static_cast<std::ptrdiff_t>(std::min<std::size_t>(maxEdits, r.a1 - r.a0 + r.b1 - r.b0));
    const RecordHash* pa = a.data() + r.a0;
    const RecordHash* pb = b.data() + r.b0;
    // v[k + offset]: the furthest x reached on diagonal k = x - y; trace[d] keeps v[-d..d].
    const std::ptrdiff_t offset = limit + 1;
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * limit + 3), 0);
    std::vector<std::vector<std::ptrdiff_t>> trace;
    auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
        return v[static_cast<std::size_t>(k + offset)];
    };
    std::ptrdiff_t found = -1;
    for (std::ptrdiff_t d = 0; d <= limit && found < 0; ++d) {
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x =
                (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && pa[x] == pb[y]) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    tried = trace.size();
    if (found < 0) {
        return false;
    }
    // Back from the end: each step is a run of matches after one insertion or deletion.
    std::ptrdiff_t x = n;
    std::ptrdiff_t y = m;
    const std::size_t first = out.size();
    for (std::ptrdiff_t d = found; d > 0; --d) {
        const std::vector<std::ptrdiff_t>& prev = trace[static_cast<std::size_t>(d - 1)];
        auto before = [&](std::ptrdiff_t k) { return prev[static_cast<std::size_t>(k + d - 1)]; };
        const std::ptrdiff_t k = x - y;
        const bool down = k == -d || (k != d && before(k - 1) < before(k + 1));
        const std::ptrdiff_t prevK = down ? k + 1 : k - 1;
        const std::ptrdiff_t prevX = before(prevK);
        const std::ptrdiff_t prevY = prevX - prevK;
        const std::ptrdiff_t midX = down ? prevX : prevX + 1;
        const std::ptrdiff_t midY = down ? prevY + 1 : prevY;
        while (x > midX && y > midY) {
            --x;
            --y;
            out.emplace_back(r.a0 + static_cast<std::size_t>(x),
                             r.b0 + static_cast<std::size_t>(y));
        }
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        out.emplace_back(r.a0 + static_cast<std::size_t>(x), r.b0 + static_cast<std::size_t>(y));
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    return true;
}

// The records that occur once in each side of r, in both, as matches in a's order, cut down
// to the longest run that rises in b too.
std::vector<Match> uniqueAnchors(std::span<const RecordHash> a, std::span<const RecordHash> b,
                                 const Range& r) {
    struct Seen {
        std::size_t inA = 0, inB = 0;
        std::size_t atA = 0, atB = 0;
    };
    std::unordered_map<RecordHash, Seen> seen;
    seen.reserve(r.a1 - r.a0);
    for (std::size_t i = r.a0; i < r.a1; ++i) {
        Seen& s = seen[a[i]];
        ++s.inA;
        s.atA = i;
    }
    for (std::size_t j = r.b0; j < r.b1; ++j) {
        auto it = seen.find(b[j]);
        if (it != seen.end()) {
            ++it->second.inB;
            it->second.atB = j;
        }
    }
    std::vector<Match> candidates;
    for (std::size_t i = r.a0; i < r.a1; ++i) {
        const Seen& s = seen.find(a[i])->second;
        if (s.inA == 1 && s.inB == 1) {
            candidates.emplace_back(i, s.atB);
        }
    }
    // Longest rising run in b (patience sorting): tails[len] ends the best run of len + 1.
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(candidates.size(), kNoRecord);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const std::size_t bAt = candidates[c].second;
        auto pos = std::lower_bound(
            tails.begin(), tails.end(), bAt,
            [&](std::size_t t, std::size_t value) { return candidates[t].second < value; });
        if (pos != tails.begin()) {
            previous[c] = *(pos - 1);
        }
        if (pos == tails.end()) {
            tails.push_back(c);
        } else {
            *pos = c;
        }
    }
    std::vector<Match> anchors;
    for (std::size_t c = tails.empty() ? kNoRecord : tails.back(); c != kNoRecord;
         c = previous[c]) {
        anchors.push_back(candidates[c]);
    }
    std::reverse(anchors.begin(), anchors.end());
    return anchors;
}

__extension__ using Wide = unsigned __int128;

constexpr std::uint64_t kMix0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kMix1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t kMix2 = 0x8ebc6af09c88c6e3ULL;
constexpr std::uint64_t kMix3 = 0x589965cc75374cc3ULL;

// The two halves of the full product of a and b, folded into one.
std::uint64_t mixed(std::uint64_t a, std::uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// A 64-bit hash of bytes for telling records apart in memory (never stored): sixteen bytes
// folded in per multiplication, on two lanes for long texts; a record's key costs a few
// multiplications, not a hasher's set-up and finish. Not cryptographic.
std::uint64_t bytesHash(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    std::uint64_t seed = kMix0 ^ mixed(bytes.size() ^ kMix1, kMix2);
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (left <= 16) {
        if (left >= 4) {
            const std::size_t step = (left >> 3) << 2;  // 0 or 4: the words overlap for < 8
            a = (std::uint64_t{loadUint32(p)} << 32) | std::uint64_t{loadUint32(p + step)};
            b = (std::uint64_t{loadUint32(p + left - 4)} << 32) |
                std::uint64_t{loadUint32(p + left - 4 - step)};
        } else if (left > 0) {
            a = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[left >> 1]} << 8) | p[left - 1];
        }
    } else {
        if (left > 32) {
            std::uint64_t other = seed ^ kMix3;
            for (; left > 32; p += 32, left -= 32) {
                seed = mixed(loadUint64(p) ^ kMix1, loadUint64(p + 8) ^ seed);
                other = mixed(loadUint64(p + 16) ^ kMix2, loadUint64(p + 24) ^ other);
            }
            seed ^= other;
        }
        if (left > 16) {
            seed = mixed(loadUint64(p) ^ kMix1, loadUint64(p + 8) ^ seed);
            p += 16;
            left -= 16;
        }
        // The last sixteen bytes (some of them folded in already when fewer are left).
        a = loadUint64(p + left - 16);
        b = loadUint64(p + left - 8);
    }
    return mixed(kMix1 ^ bytes.size(), mixed(a ^ kMix1, b ^ seed) ^ kMix3);
}

}  // namespace

RecordHash recordHash(std::string_view record) {
    return bytesHash(asStored(record));
}

RecordHash recordTitleHash(std::string_view record) {
    return bytesHash(recordTitle(asStored(record)));
}

RecordKeys recordKeys(std::size_t count,
                      const std::function<std::string_view(std::size_t)>& record) {
    RecordKeys keys;
    keys.text.resize(count);
    keys.title.resize(count);
    const std::size_t pieces = threadsFor(count, kRecordsPerHashThread, 8);
    runInParallel(pieces, [&](std::size_t piece) {
        const std::size_t from = count * piece / pieces;
        const std::size_t to = count * (piece + 1) / pieces;
        for (std::size_t i = from; i < to; ++i) {
            const std::string_view r = record(i);
            keys.text[i] = recordHash(r);
            keys.title[i] = recordTitleHash(r);
        }
    });
    return keys;
}

RecordKeys recordKeys(std::span<const std::string_view> records) {
    return recordKeys(records.size(), [records](std::size_t i) { return records[i]; });
}

std::vector<Match> matchRecords(std::span<const RecordHash> a, std::span<const RecordHash> b) {
    std::vector<Match> matches;
    std::vector<Range> work{{0, a.size(), 0, b.size()}};
    std::size_t budget = 4 * kSearchWork + kWorkPerRecord * (a.size() + b.size());
    auto spend = [&budget](std::size_t units) { budget = units < budget ? budget - units : 0; };
    while (!work.empty()) {
        Range r = work.back();
        work.pop_back();
        // What the range begins and ends with alike is matched at once.
        while (r.a0 < r.a1 && r.b0 < r.b1 && a[r.a0] == b[r.b0]) {
            matches.emplace_back(r.a0++, r.b0++);
        }
        while (r.a0 < r.a1 && r.b0 < r.b1 && a[r.a1 - 1] == b[r.b1 - 1]) {
            matches.emplace_back(--r.a1, --r.b1);
        }
        if (r.a0 == r.a1 || r.b0 == r.b1) {
            continue;
        }
        const std::size_t length = r.a1 - r.a0 + r.b1 - r.b0;
        if (budget == 0) {
            continue;  // left unmatched: its records count as changed
        }
        const std::size_t maxEdits = std::min(kMaxEdits, std::max(kMinEdits, kSearchWork / length));
        std::size_t tried = 0;
        const bool found = shortestEditMatches(a, b, r, maxEdits, matches, tried);
        spend(length * tried);
        if (found) {
            continue;
        }
        spend(4 * length);
        // Too different for the search: the records unique on both sides anchor the range,
        // and the pieces between the anchors are matched on their own.
        const std::vector<Match> anchors = uniqueAnchors(a, b, r);
        std::size_t a0 = r.a0;
        std::size_t b0 = r.b0;
        for (const Match& anchor : anchors) {
            matches.push_back(anchor);
            work.push_back({a0, anchor.first, b0, anchor.second});
            a0 = anchor.first + 1;
            b0 = anchor.second + 1;
        }
        if (!anchors.empty()) {
            work.push_back({a0, r.a1, b0, r.b1});
        }
    }
    std::sort(matches.begin(), matches.end());
    return matches;
}

namespace {

enum class BaseEdit : std::uint8_t { Keep, Replace, Delete };

// Records added before base record `point` (point == base size: at the end): side[begin, end).
struct Insertion {
    std::size_t point, begin, end;
};

// What one side did to each base record and where it added records.
struct SideEdits {
    std::vector<BaseEdit> edit;     // per base record
    std::vector<std::size_t> side;  // the side's record kept or put in its place
    std::vector<Insertion> inserted;
};

// Pairs base[i0, i1) with side[j0, j1), records that neither keeps: those of the same title
// first (a record changed in place), then, between those, one by one in order; the side's
// records left over were added (after the paired ones), the base's deleted.
void pairChanged(const RecordKeys& base, const RecordKeys& side, std::size_t i0, std::size_t i1,
                 std::size_t j0, std::size_t j1, SideEdits& e) {
    std::vector<Match> byTitle;
    if (i1 > i0 && j1 > j0) {
        const std::span<const RecordHash> bt(base.title);
        const std::span<const RecordHash> st(side.title);
        byTitle = matchRecords(bt.subspan(i0, i1 - i0), st.subspan(j0, j1 - j0));
    }
    byTitle.emplace_back(i1 - i0, j1 - j0);  // the end closes the last run
    std::size_t bi = i0;
    std::size_t sj = j0;
    for (const auto& [ti, tj] : byTitle) {
        const std::size_t i = i0 + ti;
        const std::size_t j = j0 + tj;
        const std::size_t paired = std::min(i - bi, j - sj);
        for (std::size_t t = 0; t < paired; ++t) {
            e.edit[bi + t] = BaseEdit::Replace;
            e.side[bi + t] = sj + t;
        }
        if (j - sj > paired) {
            e.inserted.push_back({i, sj + paired, j});
        }
        if (i < i1) {
            e.edit[i] = base.text[i] == side.text[j] ? BaseEdit::Keep : BaseEdit::Replace;
            e.side[i] = j;
        }
        bi = i + 1;
        sj = j + 1;
    }
}

// One side's edits against the base: the records both hold in order are kept; the others are
// paired up by pairChanged.
SideEdits editsOf(const RecordKeys& base, const RecordKeys& side) {
    SideEdits e;
    e.edit.assign(base.size(), BaseEdit::Delete);
    e.side.assign(base.size(), kNoRecord);
    std::vector<Match> matches = matchRecords(base.text, side.text);
    matches.emplace_back(base.size(), side.size());  // the end closes the last gap
    std::size_t i0 = 0;
    std::size_t j0 = 0;
    for (const auto& [i, j] : matches) {
        if (i > i0 || j > j0) {
            pairChanged(base, side, i0, i, j0, j, e);
        }
        if (i < base.size()) {
            e.edit[i] = BaseEdit::Keep;
            e.side[i] = j;
        }
        i0 = i + 1;
        j0 = j + 1;
    }
    return e;
}

class Merger {
public:
    Merger(std::span<const std::string_view> ours, std::span<const std::string_view> theirs,
           const RecordKeys& oursKeys, const RecordKeys& theirsKeys)
        : ours_(ours),
          theirs_(theirs),
          oursKeys_(oursKeys),
          theirsKeys_(theirsKeys),
          oursHashes_(oursKeys.text),
          theirsHashes_(theirsKeys.text) {}

    MergeResult run(const RecordKeys& base) {
        const SideEdits o = editsOf(base, oursKeys_);
        const SideEdits t = editsOf(base, theirsKeys_);
        result_.records.reserve(std::max(ours_.size(), theirs_.size()));
        std::size_t oi = 0;
        std::size_t ti = 0;
        for (std::size_t p = 0; p <= base.size(); ++p) {
            const Insertion* oIns =
                oi < o.inserted.size() && o.inserted[oi].point == p ? &o.inserted[oi++] : nullptr;
            const Insertion* tIns =
                ti < t.inserted.size() && t.inserted[ti].point == p ? &t.inserted[ti++] : nullptr;
            if (oIns != nullptr || tIns != nullptr) {
                insertions(oIns, tIns);
            }
            if (p < base.size()) {
                baseRecord(o.edit[p], o.side[p], t.edit[p], t.side[p]);
            }
        }
        return std::move(result_);
    }

private:
    void emitOurs(std::size_t j) { result_.records.push_back({MergeSide::Ours, j, j}); }
    void emitTheirs(std::size_t j, std::size_t inPlaceOf = kNoRecord) {
        result_.records.push_back({MergeSide::Theirs, j, inPlaceOf});
    }
    bool sameText(std::size_t oursIndex, std::size_t theirsIndex) const {
        return oursHashes_[oursIndex] == theirsHashes_[theirsIndex] &&
               asStored(ours_[oursIndex]) == asStored(theirs_[theirsIndex]);
    }

    // The outcome of one base record from what each side did to it.
    void baseRecord(BaseEdit oe, std::size_t oj, BaseEdit te, std::size_t tj) {
        MergeCounts& c = result_.counts;
        switch (oe) {
            case BaseEdit::Keep:
                if (te == BaseEdit::Keep) {
                    emitOurs(oj);
                } else if (te == BaseEdit::Replace) {
                    emitTheirs(tj, oj);
                    ++c.taken;
                } else {
                    ++c.taken;  // deleted by theirs alone
                }
                return;
            case BaseEdit::Replace:
                emitOurs(oj);
                if (te == BaseEdit::Replace) {
                    if (sameText(oj, tj)) {
                        ++c.same;
                    } else {
                        emitTheirs(tj);
                        ++c.keptBoth;
                    }
                } else if (te == BaseEdit::Delete) {
                    ++c.keptChanged;
                }
                return;
            case BaseEdit::Delete:
                if (te == BaseEdit::Replace) {
                    emitTheirs(tj);
                    ++c.keptChanged;
                } else if (te == BaseEdit::Delete) {
                    ++c.same;
                }
                return;
        }
    }

    // Records added at one place: ours' first, then those of theirs that ours did not add too.
    void insertions(const Insertion* o, const Insertion* t) {
        MergeCounts& c = result_.counts;
        if (o != nullptr) {
            for (std::size_t j = o->begin; j < o->end; ++j) {
                emitOurs(j);
            }
        }
        if (t == nullptr) {
            return;
        }
        if (o == nullptr) {
            for (std::size_t j = t->begin; j < t->end; ++j) {
                emitTheirs(j);
            }
            c.taken += t->end - t->begin;
            return;
        }
        // Each record of ours' block matches at most one of theirs.
        std::unordered_map<RecordHash, std::vector<std::size_t>> added;
        for (std::size_t j = o->end; j > o->begin; --j) {
            added[oursHashes_[j - 1]].push_back(j - 1);
        }
        for (std::size_t j = t->begin; j < t->end; ++j) {
            auto it = added.find(theirsHashes_[j]);
            bool matched = false;
            if (it != added.end()) {
                auto& candidates = it->second;
                for (auto k = candidates.rbegin(); k != candidates.rend(); ++k) {
                    if (asStored(ours_[*k]) == asStored(theirs_[j])) {
                        candidates.erase(std::next(k).base());
                        matched = true;
                        break;
                    }
                }
            }
            if (matched) {
                ++c.same;
            } else {
                emitTheirs(j);
                ++c.taken;
            }
        }
    }

    std::span<const std::string_view> ours_;
    std::span<const std::string_view> theirs_;
    const RecordKeys& oursKeys_;
    const RecordKeys& theirsKeys_;
    std::span<const RecordHash> oursHashes_;
    std::span<const RecordHash> theirsHashes_;
    MergeResult result_;
};

}  // namespace

MergeResult mergeRecords(const RecordKeys& base, std::span<const std::string_view> ours,
                         std::span<const std::string_view> theirs) {
    const RecordKeys oursKeys = recordKeys(ours);
    const RecordKeys theirsKeys = recordKeys(theirs);
    return Merger(ours, theirs, oursKeys, theirsKeys).run(base);
}

MergeResult mergeWithoutBase(std::span<const std::string_view> ours,
                             std::span<const std::string_view> theirs) {
    const RecordKeys oursKeys = recordKeys(ours);
    const RecordKeys theirsKeys = recordKeys(theirs);
    // The records both versions hold in the same order stand in for the base: every other
    // record is then an addition of its side, and kept. Their titles are left out of the base,
    // so no record pairs with another as its change.
    RecordKeys common;
    for (const auto& [i, j] : matchRecords(oursKeys.text, theirsKeys.text)) {
        if (asStored(ours[i]) == asStored(theirs[j])) {
            common.text.push_back(oursKeys.text[i]);
            common.title.push_back(oursKeys.text[i]);
        }
    }
    return Merger(ours, theirs, oursKeys, theirsKeys).run(common);
}

std::size_t mergedPositionOf(const std::vector<MergedRecord>& merged, std::size_t oursIndex) {
    if (merged.empty()) {
        return kNoRecord;
    }
    for (std::size_t k = 0; k < merged.size(); ++k) {
        if (merged[k].ours != kNoRecord && merged[k].ours >= oursIndex) {
            return k;
        }
    }
    return merged.size() - 1;
}

}  // namespace tw
