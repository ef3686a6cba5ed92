#pragma once
// Counting the question about a crm.txt another program changed, in the boxes a test recorded.

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "store/contact_store.h"
#include "support/fakes.h"

namespace tw::test {

// How many of the boxes `box` showed asked about the outside change; each of them is expected
// with no caption, the buttons Merge, Overwrite and Cancel and the question icon.
inline std::size_t changedFileQuestions(const FakeMessageBox& box) {
    std::size_t n = 0;
    for (const ShownBox& b : box.shown) {
        if (b.text == kChangedFileQuestion) {
            EXPECT_EQ(b, (ShownBox{std::string(kChangedFileQuestion), "",
                                   BoxButtons::MergeOverwriteCancel, BoxIcon::Question}));
            ++n;
        }
    }
    return n;
}

}  // namespace tw::test
