#include "common/growable_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

// Whatever the order of reserves, appends, claimed room and shrinking, the bytes held are
// those of a std::string given the same appends, and the room grows geometrically.
TEST(GrowableBytes, HoldsWhatAStringGivenTheSameAppendsHolds) {
    GrowableBytes bytes;
    std::string expected;
    EXPECT_EQ(bytes.size(), 0u);
    EXPECT_TRUE(bytes.view().empty());
    std::size_t grows = 0;
    std::size_t capacity = bytes.capacity();
    for (int i = 0; i < 5000; ++i) {
        const std::string piece(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
        bytes.append(piece);
        expected += piece;
        if (i % 100 == 0) {
            char* room = bytes.extend(3);
            room[0] = 'x';
            room[1] = '\0';
            room[2] = '\xE9';
            expected.append("x\0\xE9", 3);
        }
        if (bytes.capacity() != capacity) {
            ++grows;
            capacity = bytes.capacity();
        }
        ASSERT_EQ(bytes.view(), expected) << i;
    }
    // 5000 appends of up to six bytes: a room that grew by half each time grows a few dozen
    // times, not once per append.
    EXPECT_LT(grows, 40u);

    bytes.reserve(bytes.size() * 4);
    EXPECT_GE(bytes.capacity(), expected.size() * 4);
    EXPECT_EQ(bytes.view(), expected);
    bytes.shrinkToFit();
    EXPECT_EQ(bytes.capacity(), expected.size());
    EXPECT_EQ(bytes.view(), expected);

    GrowableBytes moved(std::move(bytes));
    EXPECT_EQ(moved.view(), expected);
    EXPECT_EQ(bytes.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
    moved.clear();
    EXPECT_EQ(moved.size(), 0u);
    EXPECT_EQ(moved.capacity(), expected.size());  // the room stays for reuse
}

}  // namespace
}  // namespace tw
