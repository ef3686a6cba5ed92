// The merge's base as a run keeps it: the keys it gives are those of the records noted, taken
// afresh, whatever the table does after the noting.

#include "store/contact_file_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/contact_version.h"
#include "store/record_merge.h"
#include "store/record_table.h"
#include "support/record_text.h"

namespace tw {
namespace {

// The keys of `records` hashed now, from copies of their text.
RecordKeys freshKeys(const std::vector<std::string>& records) {
    return recordKeys(recordViews(records));
}

void expectKeys(const ContactFileBase& base, const std::vector<std::string>& records) {
    const RecordKeys want = freshKeys(records);
    const RecordKeys got = base.keys();
    ASSERT_EQ(base.size(), records.size());
    ASSERT_EQ(got.size(), want.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < want.size() && wrong < 5; ++i) {
        if (got.text[i] != want.text[i] || got.title[i] != want.title[i]) {
            ADD_FAILURE() << "record " << i << " (" << records[i].substr(0, 20) << ")";
            ++wrong;
        }
    }
}

// Records read from the file and records changed since (with blanks at their ends, which the
// keys leave out as a load does, and empty ones), in a table large enough to be noted in
// slices on several threads: the keys are those of the records' texts. They stay so when the
// table then changes every way, is built again from other text, or is gone.
TEST(ContactFileBase, GivesTheKeysOfTheRecordsNotedWhateverTheTableDoesAfter) {
    const std::size_t count = 50000;
    std::string file;
    for (std::size_t i = 0; i < count; ++i) {
        file += (i == 0 ? "" : "\r\n++++\r\n") +
                (i % 997 == 5 ? std::string() : "Name " + std::to_string(i % 3000)) + "\r\nnote " +
                std::to_string(i);
    }
    auto table = std::make_unique<RecordTable>();
    {
        RecordTableBuilder builder(*table);
        builder.feed(file);
        builder.finish();
    }
    ASSERT_EQ(table->count(), count);
    table->replace(0, "First changed\r\nbody  \r\n");
    table->replace(777, "  ");
    table->replace(count - 1, "");
    table->insert(40000, "Inserted\r\n");
    table->append("Appended\nLF only");
    ContactFileBase base;
    expectKeys(base, {});
    base.note(*table);
    const std::vector<std::string> noted = test::recordsOf(*table);
    expectKeys(base, noted);

    // The records changed before the noting change again (their new text likely takes the
    // old one's place in memory), as do others.
    table->replace(0, "FIRST CHANGED\r\nBODY  \r\n");
    table->replace(40000, "INSERTED\r\n");
    table->replace(1, "Changed after the noting");
    table->remove(2);
    table->insert(3, "Inserted after the noting");
    expectKeys(base, noted);
    {
        RecordTableBuilder builder(*table);
        builder.feed("Built\r\n++++\r\nagain");
        builder.finish();
    }
    expectKeys(base, noted);
    table.reset();
    expectKeys(base, noted);

    // Noted again: the new records alone.
    RecordTable other;
    {
        RecordTableBuilder builder(other);
        builder.feed("One\r\n++++\r\nTwo\r\nx");
        builder.finish();
    }
    base.note(other);
    expectKeys(base, {"One", "Two\r\nx"});
    base.note(RecordTable());
    expectKeys(base, {});
}

}  // namespace
}  // namespace tw
