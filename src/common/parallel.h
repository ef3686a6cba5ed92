#pragma once
// Running the parts of one job on several threads at once.

#include <algorithm>
#include <cstddef>
#include <exception>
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

// Calls part(0) .. part(parts - 1), each on a thread of its own (part 0 on this one), and
// returns once all have ended. An exception a part throws (out of memory) is thrown here once
// every part has ended. When no thread can be had, the parts run here one after another.
template <typename Part>
void runInParallel(std::size_t parts, const Part& part) {
    std::vector<std::exception_ptr> failures(parts);
    auto run = [&](std::size_t p) {
        try {
            part(p);
        } catch (...) {
            failures[p] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
        threads.reserve(parts > 0 ? parts - 1 : 0);
        for (; started < parts; ++started) {
            threads.emplace_back(run, started);
        }
    } catch (...) {
        // No more threads to be had: the parts not started run here.
        for (std::size_t p = started; p < parts; ++p) {
            run(p);
        }
    }
    if (parts > 0) {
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
