// The record table against its plain form, a vector of strings edited the way the commands
// edited it before the table had an interface of its own: every edit gives the same records
// and titles, and the search finds the same records under either folding.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_buffer.h"
#include "store/contact_file.h"
#include "store/record_table.h"
#include "support/record_text.h"

namespace tw {
namespace {

using test::Records;

enum class Op { Replace, Insert, Append, Remove, Trim, Build };

// Append and Build ignore `index`, and Remove and Trim ignore `text`. An index counts records as
// they stand when the edit runs, so it must fit what the edits before it left behind.
struct Edit {
    Op op;
    std::size_t index = 0;
    std::string text;
};

// Applies `e` to the plain form as the old code did.
void applyToReference(Records& r, const Edit& e) {
    switch (e.op) {
        case Op::Replace:
            r[e.index] = e.text;
            break;
        case Op::Insert:
            // An index equal to the size is allowed here and adds at the end, as "two" at 2 does
            // in {"zero", "one"}. The other edits that use an index need it below the size.
            r.insert(r.begin() + static_cast<std::ptrdiff_t>(e.index), e.text);
            break;
        case Op::Append:
            r.push_back(e.text);
            break;
        case Op::Remove:
            r.erase(r.begin() + static_cast<std::ptrdiff_t>(e.index));
            break;
        case Op::Trim: {
            std::string& s = r[e.index];
            // Only the space character counts, so "\tTabbed\t" stays as it is and line breaks
            // inside a record are kept.
            const auto first = s.find_first_not_of(' ');
            // An empty or all-space record has no first character to keep. It must be caught here,
            // because substr would throw when given npos as its start.
            if (first == std::string::npos) {
                s.clear();
            } else {
                // For " Ada Quell " the first kept character is at 1 and the last at 9, so 9 - 1 +
                // 1 = 9 characters are taken.
                s = s.substr(first, s.find_last_not_of(' ') - first + 1);
            }
            break;
        }
        case Op::Build:
            r = test::splitRecords(e.text);
            break;
    }
}

// Applies `e` to the table through its interface; gives what remove handed back.
std::string applyToTable(RecordTable& t, const Edit& e) {
    switch (e.op) {
        case Op::Replace:
            t.replace(e.index, e.text);
            break;
        case Op::Insert:
            t.insert(e.index, e.text);
            break;
        case Op::Append:
            t.append(e.text);
            break;
        case Op::Remove:
            // The removed text is the one result a caller gets; the other edits fall through to
            // the empty string at the end, which the script test expects of them.
            return t.remove(e.index);
        case Op::Trim:
            t.trimSpaces(e.index);
            break;
        case Op::Build: {
            // Fed in pieces of three bytes, so delimiters and edges fall across pieces.
            RecordTableBuilder builder(t);
            // The text " Ada\r\n++++\r\n" arrives as " Ad", "a\r\n", "+++", "+\r\n", so the
            // builder sees the delimiter in two halves. The last piece may be shorter, and an
            // empty text feeds nothing and goes straight to finish.
            for (std::size_t at = 0; at < e.text.size(); at += 3) {
                builder.feed(std::string_view(e.text).substr(at, 3));
            }
            builder.finish();
            break;
        }
    }
    return {};
}

// Terms that tell the foldings apart: ASCII, Windows-1252 letters, letters only Unicode folds,
// the empty term, and a term no record holds.
const std::vector<std::string> kTerms = {"",       "a",
                                         "ADA",    "quell",
                                         "\u00E9", "\u00C9COLE",
                                         "\u0161", "STRA\u00DFE",
                                         "\u0394", "\u03B4\u03B5",
                                         "k",      "\r\n",
                                         "++",     "nowhere at all",
                                         "KEL",    "sUn",
                                         "@",      "`"};

// Checks the whole table against the reference. The ASSERT lines return from this helper alone, so
// a caller that must stop as well has to wrap the call in ASSERT_NO_FATAL_FAILURE. Records and
// count are compared first, which keeps the indexes used further down in range on both sides.
void expectSame(const RecordTable& table, const Records& reference, const std::string& trace) {
    SCOPED_TRACE(trace);
    ASSERT_EQ(test::recordsOf(table), reference);
    ASSERT_EQ(table.count(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        // The expected title is worked out afresh from the plain record, so a title left over from
        // before an edit shows up here.
        EXPECT_EQ(table.title(i), recordTitle(reference[i])) << "title " << i;
    }
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Windows1252, TextEncoding::Utf8WithBom}) {
        for (const std::string& term : kTerms) {
            // The expected hits come from testing the records one at a time in rising order, so
            // the comparison checks the order of the hits as well as which records are found.
            std::vector<std::int32_t> expected;
            for (std::size_t i = 0; i < reference.size(); ++i) {
                if (test::recordMatches(reference[i], term, encoding)) {
                    expected.push_back(static_cast<std::int32_t>(i));
                }
            }
            EXPECT_EQ(table.matches(term, encoding), expected)
                << "term \"" << term << "\" encoding " << static_cast<int>(encoding);
            // With a limit of 1 the search must give the lowest hit and stop, or give nothing when
            // the full search finds nothing.
            const std::vector<std::int32_t> first = table.matches(term, encoding, 1);
            EXPECT_EQ(first.size(), expected.empty() ? 0u : 1u);
            if (!first.empty()) {
                EXPECT_EQ(first[0], expected[0]);
            }
        }
    }
}

// The edits build on each other: each one works on the table the previous one left, so adding or
// dropping an edit shifts what the later indexes mean.
struct Script {
    const char* name;
    Records start;
    std::vector<Edit> edits;
};

// In "insert at every place" the table grows to {"zero", "half", "one", "two"}, loses "one" at 2
// and gets "one again" in the same place. In the built script, U+212A (Kelvin sign) and U+017F
// (long s) fold to plain k and s under Unicode, which the terms "KEL" and "sUn" probe. The
// characters @ and ` differ by the same bit as upper and lower case ASCII letters, yet must not
// match each other.
const Script kScripts[] = {
    {"save over each record",
     {"Ada Quell\r\nDallas", "Tobin Marsh\r\nPapua"},
     {{Op::Replace, 0, "\u00C9cole Ada\r\nnotes"},
      {Op::Replace, 1, "STRASSE\nlf only"},
      {Op::Replace, 0, ""},
      {Op::Replace, 0, "Back again"}}},
    {"new appends, delete removes and comes back",
     {"A", "B\r\nbee", "C"},
     {{Op::Append, 0, "New Entry"},
      {Op::Remove, 1, ""},
      {Op::Insert, 1, "B\r\nbee"},
      {Op::Remove, 3, ""},
      {Op::Remove, 0, ""},
      {Op::Append, 0, "\u0161koda"}}},
    {"the list's trim",
     {" Ada Quell ", "   ", "No spaces", "  \u00C4rger\r\nx  ", "\tTabbed\t"},
     {{Op::Trim, 0, ""},
      {Op::Trim, 1, ""},
      {Op::Trim, 2, ""},
      {Op::Trim, 3, ""},
      {Op::Trim, 4, ""}}},
    {"built from text, then edited",
     {"old", "records", "lend storage"},
     {{Op::Build, 0, " Ada\r\n++++\r\n\u0394elta\r\n+++++Five\r\n++++\r\n"},
      {Op::Append, 0, "K\u212Aelvin"},
      {Op::Append, 0, "only \u212Aelvin and \u017Fun"},
      {Op::Append, 0, "@ and ` and @"},
      {Op::Insert, 0, "first"},
      {Op::Replace, 2, "\u03B4\u03B5"},
      {Op::Build, 0, ""},
      {Op::Append, 0, "after an empty build"}}},
    {"insert at every place",
     {"one"},
     {{Op::Insert, 0, "zero"},
      {Op::Insert, 2, "two"},
      {Op::Insert, 1, "half"},
      {Op::Remove, 2, ""},
      {Op::Insert, 2, "one again"}}},
    {"a table emptied and filled again",
     {"only"},
     {{Op::Remove, 0, ""}, {Op::Append, 0, "\u00C9"}, {Op::Append, 0, "e"}, {Op::Insert, 0, "++"}}},
};

TEST(RecordTableTest, EditsMatchThePlainForm) {
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.name);
        Records reference = script.start;
        RecordTable table = test::tableOf(script.start);
        ASSERT_NO_FATAL_FAILURE(expectSame(table, reference, "at the start"));
        for (std::size_t k = 0; k < script.edits.size(); ++k) {
            const Edit& e = script.edits[k];
            // The record has to be copied before the reference is edited, since the edit erases
            // it. For the other edits the empty string matches what applyToTable returns.
            const std::string removed = e.op == Op::Remove ? reference[e.index] : std::string();
            applyToReference(reference, e);
            EXPECT_EQ(applyToTable(table, e), removed) << "edit " << k;
            // Stops at the first edit that makes the two forms differ; later edits would run on
            // unequal tables and their indexes might not fit.
            ASSERT_NO_FATAL_FAILURE(
                expectSame(table, reference, "after edit " + std::to_string(k)));
        }
    }
}

TEST(RecordTableTest, JoinedTextAndPiecesAreTheFileText) {
    const Records records = {"Ada\r\nnote", "", "++", "last"};
    const RecordTable table = test::tableOf(records);
    for (const LineEnds ends : {LineEnds::CrLf, LineEnds::Lf}) {
        EXPECT_EQ(joinedText(table, ends), test::joinRecords(records, ends));
        std::string pieces;
        int count = 0;
        // Each piece is appended inside the callback, so the test does not rely on a view after
        // the call that handed it over.
        table.writeJoined(recordDelimiter(ends), [&](std::string_view p) {
            pieces += p;
            ++count;
        });
        EXPECT_EQ(pieces, test::joinRecords(records, ends));
        // Four records and the three delimiters between them make seven pieces; the empty record
        // still counts as one.
        EXPECT_EQ(count, 7) << "each record and each delimiter a piece of its own";
    }
    EXPECT_EQ(joinedText(RecordTable(), LineEnds::CrLf), "");
    // The record bytes alone are counted, without delimiters: 9 for "Ada\r\nnote", 0 for the empty
    // record, 2 for "++" and 4 for "last" make 15.
    EXPECT_EQ(table.textBytes(), 15u);
}

TEST(RecordTableTest, TrimSpacesSaysWhetherItChangedTheRecord) {
    RecordTable table = test::tableOf({" a", "b", "", "c "});
    EXPECT_TRUE(table.trimSpaces(0));
    EXPECT_FALSE(table.trimSpaces(1));
    EXPECT_FALSE(table.trimSpaces(2));
    EXPECT_TRUE(table.trimSpaces(3));
    EXPECT_FALSE(table.trimSpaces(3)) << "trimmed once, nothing is left to trim";
    EXPECT_EQ(test::recordsOf(table), (Records{"a", "b", "", "c"}));
}

// A build fed and then given up (a read that failed part-way) leaves the table as it was.
TEST(RecordTableTest, ABuildGivenUpLeavesTheTable) {
    RecordTable table = test::tableOf({"Ada", "Tobin\r\nnote"});
    {
        // The inner scope destroys the builder without a call to finish, and finish is what puts
        // the fed records into the table.
        RecordTableBuilder builder(table);
        builder.feed("Other\r\n++++\r\nrecords");
    }
    EXPECT_EQ(test::recordsOf(table), (Records{"Ada", "Tobin\r\nnote"}));
    // A second builder on the same table must start from nothing: if text from the abandoned one
    // remained, more than two records would come out.
    RecordTableBuilder builder(table);
    builder.feed("Other\r\n++++\r\nrecords");
    builder.finish();
    EXPECT_EQ(test::recordsOf(table), (Records{"Other", "records"}));
}

// A text taken whole splits only the part given, as that part alone would split.
TEST(RecordTableTest, AnAdoptedTextSplitsOnlyItsPart) {
    // `from` and `length` count bytes, not characters. In the last case the accented letter takes
    // two bytes, so the part from 1 with length 10 runs exactly to the end of the 11-byte text.
    struct Case {
        std::string text;
        std::size_t from;
        std::size_t length;
    };
    // The bytes around a part must not affect its split. "+++++++++B" from 1 for 8 leaves eight
    // plus signs, without the one before them or the B after, and "abc" from 3 for 0 is an empty
    // part at the very end.
    const Case cases[] = {
        {"++A\r\n++++\r\nB++", 2, 12},
        {"xx++++yy", 2, 4},
        {"++++A", 0, 5},
        {"  A  ", 1, 3},
        {"abc", 3, 0},
        {"A\r\n++++\r\n", 0, 9},
        {"+++++++++B", 1, 8},
        {"x\u00C9\r\n++++\ny", 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The table starts with a record so that the test also shows a finished build replaces the
        // old contents instead of adding to them.
        RecordTable table = test::tableOf({"left over"});
        RecordTableBuilder builder(table);
        builder.adopt(c.text, c.from, c.length);
        builder.finish();
        EXPECT_EQ(test::recordsOf(table), test::splitRecords(c.text.substr(c.from, c.length)));
        // The same text adopted as a byte buffer splits alike.
        RecordTable fromBuffer = test::tableOf({"left over"});
        RecordTableBuilder bufferBuilder(fromBuffer);
        bufferBuilder.adopt(ByteBuffer::copyOf(c.text), c.from, c.length);
        bufferBuilder.finish();
        EXPECT_EQ(test::recordsOf(fromBuffer), test::recordsOf(table));
    }
}

// A table built from a byte buffer is the table built from a string of the same bytes: the
// same records and titles, none changed, the same search hits and the same edits on top. It
// holds the buffer's bytes as they are (counted once), and the records stay readable for as
// long as its built text is kept.
TEST(RecordTableTest, ATableOfAnAdoptedBufferIsTheTableOfTheSameString) {
    const std::string text =
        "\r\n++++Ada Lovelace\r\nnotes \u00E9\r\n++++\r\n  Tobin\nkey\r\n++++++++\r\n"
        "Caf\u00E9 \u738B\r\nlast line ++++ +++ \r\n";
    const std::size_t from = 2;
    // Leaves out the two-byte line break at each end of the text, so the part begins with a
    // delimiter and its first record is empty.
    const std::size_t length = text.size() - 4;
    RecordTable fromString;
    {
        RecordTableBuilder builder(fromString);
        builder.adopt(text, from, length);
        builder.finish();
    }
    ByteBuffer buffer = ByteBuffer::copyOf(text);
    // Taken before the buffer is moved into the builder; the records are later checked to lie
    // within these same bytes, which shows that they were not copied.
    const char* const bytes = buffer.data();
    RecordTable fromBuffer;
    {
        RecordTableBuilder builder(fromBuffer);
        builder.adopt(std::move(buffer), from, length);
        builder.finish();
    }
    ASSERT_EQ(test::recordsOf(fromBuffer), test::recordsOf(fromString));
    ASSERT_EQ(test::recordsOf(fromBuffer),
              (test::Records{"", "Ada Lovelace\r\nnotes \u00E9", "Tobin\nkey", "",
                             "Caf\u00E9 \u738B\r\nlast line", "+++"}));
    for (std::size_t i = 0; i < fromBuffer.count(); ++i) {
        EXPECT_EQ(fromBuffer.title(i), fromString.title(i)) << i;
        EXPECT_FALSE(fromBuffer.isChanged(i)) << i;
        const char* const at = fromBuffer.record(i).data();
        // The upper bound is inclusive because an empty record may point just past the last byte.
        EXPECT_TRUE(at >= bytes && at <= bytes + text.size()) << "record " << i << " is a view";
    }
    EXPECT_EQ(fromBuffer.textBytes(), fromString.textBytes());
    // The whole buffer is counted, including the four bytes outside the adopted part.
    EXPECT_EQ(fromBuffer.heldBytes(), text.size());
    for (const std::string_view term : {"", "ada", "\u00C9", "KEY", "++++", "x"}) {
        for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Windows1252}) {
            EXPECT_EQ(fromBuffer.matches(term, encoding), fromString.matches(term, encoding))
                << term;
        }
    }
    // The same three edits go to both tables. Index 1 still means the Lovelace record when remove
    // runs, because the replace and the append before it move nothing.
    for (RecordTable* table : {&fromBuffer, &fromString}) {
        table->replace(2, "Tobin changed");
        table->append("New Entry");
        EXPECT_EQ(table->remove(1), "Ada Lovelace\r\nnotes \u00E9");
    }
    EXPECT_EQ(test::recordsOf(fromBuffer), test::recordsOf(fromString));
    // Removing a built record frees none of the buffer, so its full size still counts. The two
    // edited records add the capacity of their strings, which can be larger than their length.
    EXPECT_EQ(fromBuffer.heldBytes(), text.size() + std::string("Tobin changed").capacity() +
                                          std::string("New Entry").capacity());

    // Six records remain and the last is the appended "New Entry", so count - 2 picks "+++", a
    // built record that still points into the buffer.
    const std::string_view last = fromBuffer.record(fromBuffer.count() - 2);
    const std::string lastCopy(last);
    // This pointer must be taken before the table is assigned over; it is what keeps the bytes
    // behind `last` alive for the comparison.
    const std::shared_ptr<const void> kept = fromBuffer.builtText();
    fromBuffer = test::tableOf({"other"});
    EXPECT_EQ(last, lastCopy) << "the built text lives on while it is kept";
    fromBuffer.clear();
    EXPECT_EQ(fromBuffer.heldBytes(), 0u);
}

// Records changed after the build are made what a build from the joined text would make them;
// the built ones are left where they are.
TEST(RecordTableTest, SettleAsBuiltSplitsAndTrimsOnlyChangedRecords) {
    RecordTable table;
    {
        RecordTableBuilder builder(table);
        builder.feed("A\r\n++++\r\nB\r\n++++\r\nC");
        builder.finish();
    }
    const char* built = table.record(2).data();
    table.replace(0, "  x ++++ y\r\n");
    table.replace(1, " \r\nkept\r\n");
    table.append("++++");
    table.append("plain");
    // The expected records have to be worked out before settleAsBuilt changes the table they are
    // read from.
    const Records joinedThenSplit = test::splitRecords(test::joinRecords(test::recordsOf(table)));
    table.settleAsBuilt();
    EXPECT_EQ(test::recordsOf(table), joinedThenSplit);
    // The first record splits into "x" and "y", which moves C from 2 to 3, and the lone "++++"
    // becomes two empty records.
    EXPECT_EQ(test::recordsOf(table), (Records{"x", "y", "kept", "C", "", "", "plain"}));
    EXPECT_EQ(table.record(3).data(), built) << "a built record stays where it is";
    EXPECT_FALSE(table.isChanged(3));
    // Settling does not turn an edited record into a built one: "x" still reports itself as
    // changed.
    EXPECT_TRUE(table.isChanged(0));
}

}  // namespace
}  // namespace tw
