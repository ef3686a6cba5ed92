#include "common/record_folding.h"

#include "common/case_folding.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace tw {

namespace {

// Records per worker below which folding in parallel gains nothing.
constexpr std::size_t kRecordsPerWorker = 16384;
constexpr unsigned kMostWorkers = 8;

}  // namespace

void refoldAllRecords(ProgramState& state) {
    // As much room as the records have, so a record appended later (New) does not move every
    // folded record.
    state.foldedRecords.reserve(state.records.capacity());
    state.foldedRecords.resize(state.records.size());
    const std::size_t count = state.records.size();
    const TextEncoding encoding = state.contactFileEncoding;
    auto foldRange = [&state, encoding](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            foldCaseInto(state.foldedRecords[i], state.records[i], encoding);
        }
    };
    // A large table is folded in slices on several threads; each record is folded on its own,
    // so the slices share nothing but the tables they read.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(
        {cores, kMostWorkers, std::max<std::size_t>(1, count / kRecordsPerWorker)});
    if (workers <= 1) {
        foldRange(0, count);
        return;
    }
    // The room for every folded record is taken here first: a thread's own heap grows a page
    // at a time, each growth a call that every thread's allocations and page faults wait on.
    for (std::size_t i = 0; i < count; ++i) {
        state.foldedRecords[i].reserve(state.records[i].size() + kFoldingRoom);
    }
    const std::size_t slice = (count + workers - 1) / workers;
    std::vector<std::exception_ptr> failures(workers);
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    auto run = [&](std::size_t w) {
        try {
            foldRange(w * slice, std::min(count, (w + 1) * slice));
        } catch (...) {
            failures[w] = std::current_exception();  // out of memory, rethrown on this thread
        }
    };
    try {
        for (std::size_t w = 1; w < workers; ++w) {
            threads.emplace_back(run, w);
        }
    } catch (...) {
        // No thread to be had: the slices not started are folded here.
        for (std::size_t w = threads.size() + 1; w < workers; ++w) {
            run(w);
        }
    }
    run(0);
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

void refoldRecord(ProgramState& state, std::size_t index) {
    if (state.foldedRecords.size() + 1 == state.records.size() && index < state.records.size()) {
        // A record inserted (or appended) at `index`.
        state.foldedRecords.emplace(state.foldedRecords.begin() +
                                    static_cast<std::ptrdiff_t>(index));
    }
    if (state.foldedRecords.size() != state.records.size() || index >= state.records.size()) {
        refoldAllRecords(state);
        return;
    }
    foldCaseInto(state.foldedRecords[index], state.records[index], state.contactFileEncoding);
}

void eraseFoldedRecord(ProgramState& state, std::size_t index) {
    if (state.foldedRecords.size() == state.records.size() + 1 &&
        index < state.foldedRecords.size()) {
        state.foldedRecords.erase(state.foldedRecords.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        state.foldedRecords.clear();  // out of step: folded whole when next needed
    }
}

const std::vector<std::string>& foldedRecords(ProgramState& state) {
    if (state.foldedRecords.size() != state.records.size()) {
        refoldAllRecords(state);
    }
    return state.foldedRecords;
}

}  // namespace tw
