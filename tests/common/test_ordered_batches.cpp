// Batches made on worker threads and taken in order on the calling one.

#include "common/ordered_batches.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace tw {
namespace {

TEST(OrderedBatches, EveryBatchIsTakenOnceInOrderWithWhatWasMadeForIt) {
    // With a count of zero, `taken` has to stay empty. The larger counts run with fewer, as many
    // and more workers than batches, and with no workers at all.
    for (const size_t count : {0u, 1u, 2u, 3u, 7u, 64u, 1000u}) {
        for (const size_t workers : {0u, 1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << count << " batches, " << workers << " workers");
            std::vector<size_t> taken;
            runOrderedBatches<std::string>(
                count, workers,
                [](size_t b, std::string& buffer) {
                    // Odd batches take longer, so later batches are often made first.
                    buffer.assign(b % 2 == 1 ? 5000 : 3, static_cast<char>('a' + b % 26));
                    // The number goes after the fill, so batch 27 holds 5000 times 'b' and then
                    // "27". Since `assign` replaces the old content, nothing left in a buffer from
                    // another batch can survive into this one.
                    buffer += std::to_string(b);
                },
                [&](size_t b, std::string& buffer) {
                    EXPECT_EQ(buffer.substr(buffer.size() - std::to_string(b).size()),
                              std::to_string(b));
                    // The ending alone can't tell batch 7 from batch 17, as both end in "7"; the
                    // first letter does, 'h' against 'r'.
                    EXPECT_EQ(buffer[0], static_cast<char>('a' + b % 26));
                    // No lock guards `taken`, because batches are taken on the calling thread and
                    // the making function never touches it.
                    taken.push_back(b);
                    return true;
                });
            std::vector<size_t> expected(count);
            for (size_t b = 0; b < count; ++b) {
                expected[b] = b;
            }
            // Comparing whole vectors catches a skipped, repeated or misplaced batch alike.
            EXPECT_EQ(taken, expected);
        }
    }
}

TEST(OrderedBatches, TakingFalseEndsTheJob) {
    for (const size_t workers : {0u, 1u, 4u}) {
        SCOPED_TRACE(workers);
        std::vector<size_t> taken;
        runOrderedBatches<int>(
            100, workers, [](size_t b, int& buffer) { buffer = static_cast<int>(b); },
            [&](size_t b, int& buffer) {
                EXPECT_EQ(buffer, static_cast<int>(b));
                taken.push_back(b);
                // Batch 9 is recorded before its false is returned, so it counts as taken: 0 to 9,
                // ten in all.
                return b < 9;
            });
        EXPECT_EQ(taken.size(), 10u);
        EXPECT_EQ(taken.back(), 9u);
    }
}

TEST(OrderedBatches, AFailureWhileMakingOrTakingEndsTheJobAndIsThrownHere) {
    for (const size_t workers : {0u, 1u, 4u}) {
        SCOPED_TRACE(workers);
        size_t takenBefore = 0;
        EXPECT_THROW(runOrderedBatches<int>(
                         50, workers,
                         [](size_t b, int& buffer) {
                             if (b == 17) {
                                 throw std::bad_alloc();
                             }
                             buffer = static_cast<int>(b);
                         },
                         [&](size_t, int&) {
                             ++takenBefore;
                             return true;
                         }),
                     std::bad_alloc);
        // Only an upper bound, since batches 0 to 16 may or may not all be taken before the
        // failure surfaces.
        EXPECT_LE(takenBefore, 17u) << "nothing after the failed batch is taken";
        // Making does nothing here, so the exception can only come from taking batch 5.
        EXPECT_THROW(runOrderedBatches<int>(
                         50, workers, [](size_t, int&) {},
                         [](size_t b, int&) -> bool {
                             if (b == 5) {
                                 throw std::bad_alloc();
                             }
                             return true;
                         }),
                     std::bad_alloc);
    }
}

}  // namespace
}  // namespace tw
