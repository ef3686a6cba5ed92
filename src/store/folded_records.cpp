#include "store/folded_records.h"

#include <algorithm>

#include "common/case_folding.h"
#include "common/parallel.h"

namespace tw {

namespace {

// Records per thread below which folding in parallel gains nothing.
constexpr std::size_t kRecordsPerWorker = 16384;
constexpr std::size_t kMostWorkers = 8;

}  // namespace

void FoldedRecords::foldAll(const std::vector<std::string>& records, std::size_t capacity,
                            TextEncoding encoding) {
    clear();
    const std::size_t count = records.size();
    std::vector<Entry> entries;
    entries.reserve(std::max(capacity, count));
    entries.resize(count);
    const std::size_t workers = threadsFor(count, kRecordsPerWorker, kMostWorkers);
    const std::size_t slice = count == 0 ? 0 : (count + workers - 1) / workers;
    std::vector<std::string> bulk(workers);
    // Each slice folds its records into its own buffer, noting each one's length, and only
    // then points the entries into it (the buffer may move while it grows). The slices share
    // nothing but the records and the folding tables they read.
    auto foldSlice = [&](std::size_t w) {
        const std::size_t from = std::min(count, w * slice);
        const std::size_t to = std::min(count, from + slice);
        std::string& out = bulk[w];
        std::size_t bytes = kFoldingRoom;
        for (std::size_t i = from; i < to; ++i) {
            bytes += records[i].size();
        }
        out.reserve(std::max<std::size_t>(bytes, 32));  // on the heap, so it never moves
        for (std::size_t i = from; i < to; ++i) {
            const std::size_t at = out.size();
            appendFoldedCase(out, records[i], encoding);
            entries[i].length = out.size() - at;
        }
        const char* p = out.data();
        for (std::size_t i = from; i < to; ++i) {
            entries[i].data = p;
            p += entries[i].length;
        }
    };
    runInParallel(workers, foldSlice);
    entries_ = std::move(entries);
    bulk_ = std::move(bulk);
}

void FoldedRecords::fold(std::size_t index, std::string_view record, TextEncoding encoding) {
    Entry& e = entries_[index];
    if (!e.own) {
        e.own = std::make_unique<std::string>();
    }
    foldCaseInto(*e.own, record, encoding);
    e.data = e.own->data();
    e.length = e.own->size();
}

void FoldedRecords::insert(std::size_t index) {
    entries_.emplace(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void FoldedRecords::erase(std::size_t index) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void FoldedRecords::clear() {
    std::vector<Entry>().swap(entries_);
    std::vector<std::string>().swap(bulk_);
}

}  // namespace tw
