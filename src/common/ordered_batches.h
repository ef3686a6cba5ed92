#pragma once
// Batches of one job made on a few worker threads and taken in order on the calling thread, so
// that making the next batches overlaps taking the earlier ones (converting while writing).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tw {

// Calls make(b, buffer) for every batch b of 0 .. count - 1, on up to `workers` threads of
// their own (worker w makes batches w, w + workers, w + 2 * workers...), and take(b, buffer) on
// this thread for each in order, as soon as it is made. Each worker has two buffers, used in
// turn, so it makes its next batch while this thread takes the one before. take() returning
// false ends the job: no later batch is taken. An exception that make() or take() throws ends
// the job and is thrown here once the workers have stopped. Without threads to be had, each
// batch is made here just before it is taken.
template <typename Buffer, typename Make, typename Take>
void runOrderedBatches(std::size_t count, std::size_t workers, const Make& make, const Take& take) {
    // Each batch made here just before it is taken.
    const auto inOrderHere = [&](Buffer& buffer) {
        for (std::size_t b = 0; b < count; ++b) {
            make(b, buffer);
            if (!take(b, buffer)) {
                return;
            }
        }
    };
    workers = std::min(workers, count);
    if (workers == 0 || count == 1) {
        Buffer buffer{};
        inOrderHere(buffer);
        return;
    }
    // Batch b goes to slot b % slots, which belongs to worker b % workers alone. A slot's
    // `made` holds 1 + the batch last made in it (kFailed when its worker failed); its `free`
    // holds the batch it may be used for next (kStop when the job ends). Each is waited on by
    // one thread only, so a change wakes exactly the thread it concerns.
    constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
    constexpr std::size_t kStop = static_cast<std::size_t>(-1);
    const std::size_t slots = 2 * workers;
    struct Slot {
        Buffer buffer{};
        std::atomic<std::size_t> made{0};
        std::atomic<std::size_t> free{0};
    };
    const std::unique_ptr<Slot[]> slot(new Slot[slots]);
    for (std::size_t s = 0; s < slots; ++s) {
        slot[s].free.store(s, std::memory_order_relaxed);
    }
    std::mutex failureMutex;
    std::exception_ptr failure;

    const auto work = [&](std::size_t w) {
        for (std::size_t b = w; b < count; b += workers) {
            Slot& s = slot[b % slots];
            for (std::size_t f = s.free.load(std::memory_order_acquire); f != b;
                 f = s.free.load(std::memory_order_acquire)) {
                if (f == kStop) {
                    return;
                }
                s.free.wait(f, std::memory_order_acquire);
            }
            try {
                make(b, s.buffer);
            } catch (...) {
                {
                    const std::lock_guard<std::mutex> lock(failureMutex);
                    failure = std::current_exception();
                }
                s.made.store(kFailed, std::memory_order_release);
                s.made.notify_one();
                return;
            }
            s.made.store(b + 1, std::memory_order_release);
            s.made.notify_one();
        }
    };

    std::vector<std::thread> threads;
    // Ends the job for the workers and waits for them, however it ends here.
    struct StopAtEnd {
        Slot* slot;
        std::size_t slots;
        std::vector<std::thread>& threads;
        ~StopAtEnd() {
            for (std::size_t s = 0; s < slots; ++s) {
                slot[s].free.store(kStop, std::memory_order_release);
                slot[s].free.notify_one();
            }
            for (std::thread& t : threads) {
                t.join();
            }
        }
    } stopAtEnd{slot.get(), slots, threads};
    try {
        threads.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back(work, w);
        }
    } catch (const std::system_error&) {
        // Not every worker could start: the batches are made here instead.
    }
    if (threads.size() < workers) {
        for (std::size_t s = 0; s < slots; ++s) {
            slot[s].free.store(kStop, std::memory_order_release);
            slot[s].free.notify_one();
        }
        for (std::thread& t : threads) {
            t.join();
        }
        threads.clear();
        inOrderHere(slot[0].buffer);
        return;
    }
    for (std::size_t b = 0; b < count; ++b) {
        Slot& s = slot[b % slots];
        for (std::size_t m = s.made.load(std::memory_order_acquire); m != b + 1;
             m = s.made.load(std::memory_order_acquire)) {
            if (m == kFailed) {
                const std::lock_guard<std::mutex> lock(failureMutex);
                std::rethrow_exception(failure);  // the workers stop as this scope is left
            }
            s.made.wait(m, std::memory_order_acquire);
        }
        if (!take(b, s.buffer)) {
            return;
        }
        s.free.store(b + slots, std::memory_order_release);
        s.free.notify_one();
    }
}

}  // namespace tw
