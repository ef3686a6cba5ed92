#pragma once
// Running the pieces of one job on several threads at once.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <span>
#include <thread>
#include <vector>

namespace tw {

// How many threads a job of `units` units should use when each thread should have at least
// `unitsPerThread` of them: one per core, at most `most`, and at least one.
inline std::size_t threadsFor(std::size_t units, std::size_t unitsPerThread, std::size_t most) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(
        1, std::min({cores, most, units / std::max<std::size_t>(1, unitsPerThread)}));
}

// `parts - 1` offsets that cut `size` units into `parts` parts of about the same size.
inline std::vector<std::size_t> evenCuts(std::size_t size, std::size_t parts) {
    std::vector<std::size_t> cuts(parts > 0 ? parts - 1 : 0);
    for (std::size_t p = 1; p < parts; ++p) {
        cuts[p - 1] = size / parts * p;
    }
    return cuts;
}

// Where the parts of `size` units cut near `cuts` (ascending offsets) begin, followed by
// `size`: each cut moves on while `movesOn(at)` holds, and one that reaches no place after the
// part before it, or reaches the end, cuts nothing.
template <typename MovesOn>
std::vector<std::size_t> partStarts(std::size_t size, std::span<const std::size_t> cuts,
                                    const MovesOn& movesOn) {
    std::vector<std::size_t> starts = {0};
    for (const std::size_t cut : cuts) {
        std::size_t at = std::clamp(cut, starts.back(), size);
        while (at < size && movesOn(at)) {
            ++at;
        }
        if (at > starts.back() && at < size) {
            starts.push_back(at);
        }
    }
    starts.push_back(size);
    return starts;
}

// Calls piece(0) .. piece(count - 1), each on a thread of its own (piece 0 on this one), and
// returns once all have ended. An exception a piece throws (out of memory) is thrown here once
// every piece has ended. When no thread can be had, the pieces run here one after another.
template <typename Piece>
void runInParallel(std::size_t count, const Piece& piece) {
    std::vector<std::exception_ptr> failures(count);
    auto run = [&](std::size_t p) {
        try {
            piece(p);
        } catch (...) {
            failures[p] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
        threads.reserve(count > 0 ? count - 1 : 0);
        for (; started < count; ++started) {
            threads.emplace_back(run, started);
        }
    } catch (...) {
        // No more threads to be had: the pieces not started run here.
        for (std::size_t p = started; p < count; ++p) {
            run(p);
        }
    }
    if (count > 0) {
        run(0);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

}  // namespace tw
