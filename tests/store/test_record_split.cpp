// The split of crm.txt's text into records, in slices against the split in one piece, and that
// against a plain split written the obvious way: the same records, at the same places of the
// text, wherever the slices are cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/record_split.h"

namespace tw {
namespace {

// The plain split: each "++++" found from where the last one ended, every record trimmed.
std::vector<std::string> plainSplit(std::string_view text) {
    constexpr std::string_view kMark = "++++";
    constexpr std::string_view kEdges = "\r\n ";
    auto trimmed = [&](std::string_view r) {
        const std::size_t first = r.find_first_not_of(kEdges);
        if (first == std::string_view::npos) {
            return std::string();
        }
        return std::string(r.substr(first, r.find_last_not_of(kEdges) - first + 1));
    };
    std::vector<std::string> records;
    std::size_t start = 0;
    for (std::size_t at = text.find(kMark); at != std::string_view::npos;
         at = text.find(kMark, start)) {
        records.push_back(trimmed(text.substr(start, at - start)));
        start = at + kMark.size();
    }
    records.push_back(trimmed(text.substr(start)));
    return records;
}

std::vector<std::string> textsOf(const RecordSpans& records) {
    std::vector<std::string> texts;
    for (const std::string_view r : records) {
        texts.emplace_back(r);
    }
    return texts;
}

// Where each record lies in `text`: its offset and length.
using Places = std::vector<std::pair<std::ptrdiff_t, std::size_t>>;
Places placesOf(std::string_view text, const RecordSpans& records) {
    Places places;
    for (const RecordSpan r : records) {
        places.emplace_back(r.data() - text.data(), r.size());
    }
    return places;
}

std::string cutsText(const std::vector<std::size_t>& cuts) {
    std::string s = "cuts";
    for (const std::size_t c : cuts) {
        s += " " + std::to_string(c);
    }
    return s;
}

// The split in one piece gives the plain records, and the split cut at `cuts` the same records
// at the same places.
void expectSplitsAlike(std::string_view text, const std::vector<std::size_t>& cuts,
                       const Places& whole) {
    const RecordSpans sliced = splitRecordSpansInSlices(text, cuts);
    ASSERT_EQ(placesOf(text, sliced), whole) << cutsText(cuts);
}

const std::vector<std::string> kTexts = {
    "",
    "A",
    " \r\n A \r\n ",
    "\r\n",
    "++++",
    "+++",
    "+++++",
    "++++++++",
    "+++++++++",
    "++++A",
    "A++++",
    "A\r\n++++\r\nB",
    "a+++b",
    "a++++b",
    "a+++++b",
    "a++++++b",
    "a+++++++b",
    "a++++++++b",
    "a+++++++++b",
    "x+++\n+y",
    "++++\r\n++++\r\n++++",
    "++++++++x++++++++",
    "+ ++ +++ ++++ +++++",
    "Tel. +24 890 +1+2+3 ++12",
    " \r\n++++ \r\n ++++\n\r ",
    "\u00C9\u20AC++++\U0001F600\r\n+++\u00FC++++",
    "\u00E9+++++\u00E9",
    "A\r\n++++\r\nB\r\n++++\r\n",
    "\r\n++++\r\n\r\n++++++++\r\n +++ \r\n",
    "++A\r\n++++\r\nB++",
};

// Every text, cut at every place and at every two places (three for the shortest).
TEST(RecordSplitTest, SlicesCutAnywhereGiveTheWholeSplit) {
    for (const std::string& text : kTexts) {
        SCOPED_TRACE("text \"" + text + "\"");
        const RecordSpans whole = splitRecordSpansInSlices(text, {});
        ASSERT_EQ(textsOf(whole), plainSplit(text));
        const Places places = placesOf(text, whole);
        EXPECT_EQ(placesOf(text, splitRecordSpans(text)), places);
        const std::size_t n = text.size();
        for (std::size_t a = 0; a <= n + 1; ++a) {
            ASSERT_NO_FATAL_FAILURE(expectSplitsAlike(text, {a}, places));
            for (std::size_t b = a; b <= n + 1; ++b) {
                ASSERT_NO_FATAL_FAILURE(expectSplitsAlike(text, {a, b}, places));
                for (std::size_t c = b; n <= 16 && c <= n; ++c) {
                    ASSERT_NO_FATAL_FAILURE(expectSplitsAlike(text, {a, b, c}, places));
                }
            }
        }
    }
}

// Texts of mostly plus signs among record edges, letters and characters of two and three
// bytes, cut at a few random places each.
TEST(RecordSplitTest, RandomTextsSplitAlikeInRandomSlices) {
    const std::vector<std::string> pieces = {"+", "+", "+",      "+",      "\r",  "\n",
                                             " ", "a", "\u00E9", "\u20AC", "++++"};
    std::mt19937 random(17);
    for (int t = 0; t < 300; ++t) {
        std::string text;
        const std::size_t length = random() % 120;
        while (text.size() < length) {
            text += pieces[random() % pieces.size()];
        }
        SCOPED_TRACE("text \"" + text + "\"");
        const RecordSpans whole = splitRecordSpansInSlices(text, {});
        ASSERT_EQ(textsOf(whole), plainSplit(text));
        const Places places = placesOf(text, whole);
        for (int k = 0; k < 10; ++k) {
            std::vector<std::size_t> cuts(1 + random() % 7);
            for (std::size_t& c : cuts) {
                c = random() % (text.size() + 1);
            }
            std::sort(cuts.begin(), cuts.end());
            ASSERT_NO_FATAL_FAILURE(expectSplitsAlike(text, cuts, places));
        }
    }
}

// Texts just below and above the size that is split in slices, with runs of three to nine plus
// signs across every place where some number of slices would cut them.
TEST(RecordSplitTest, LargeTextsSplitInSlicesAsInOnePiece) {
    const std::string record = "Ada Quell\r\nTel. +24 890 9949845\r\n2024-10-11: \u00E9t\u00E9\r\n";
    for (const std::size_t size :
         {2 * kRecordSplitSliceBytes - 1, 2 * kRecordSplitSliceBytes,
          2 * kRecordSplitSliceBytes + 1, 5 * kRecordSplitSliceBytes + 3}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::string text;
        text.reserve(size + record.size() + 8);
        while (text.size() < size) {
            text += record;
            text += "++++\r\n";
        }
        text.resize(size);
        std::size_t run = 3;
        for (std::size_t slices = 2; slices <= 16; ++slices) {
            for (std::size_t s = 1; s < slices; ++s) {
                const std::size_t cut = size / slices * s;
                const std::size_t from = cut - (run + s) % (run + 1);
                text.replace(from, run, run, '+');
                run = run == 9 ? 3 : run + 1;
            }
        }
        const RecordSpans records = splitRecordSpans(text);
        ASSERT_EQ(textsOf(records), plainSplit(text));
        EXPECT_EQ(placesOf(text, records), placesOf(text, splitRecordSpansInSlices(text, {})));
        EXPECT_GE(records.capacity(), records.size() + records.size() / 16)
            << "room for the records appended later";
    }
}

}  // namespace
}  // namespace tw
