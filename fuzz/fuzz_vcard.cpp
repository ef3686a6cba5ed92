// The vCard reader: any bytes give records a load of crm.txt keeps as they are (valid UTF-8,
// no delimiter, nothing at the ends to trim, so a save and a load give them back), one record
// or one unnamed count per card, the same records whichever line breaks they are given, and a
// second import of them finds every one already there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"
#include "fuzz_support.h"
#include "import/new_contacts.h"
#include "import/vcard_cards.h"
#include "store/contact_file.h"
#include "store/record_table.h"
#include "support/record_text.h"

namespace {

bool isEdge(char c) {
    return c == '\r' || c == '\n' || c == ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tw::vcard::CardRecords crlf = tw::vcard::readVCards(bytes, tw::LineEnds::CrLf);
    TW_FUZZ_CHECK(crlf.records.size() + crlf.unnamed == crlf.cards);
    for (const std::string& r : crlf.records) {
        TW_FUZZ_CHECK(!r.empty() && !isEdge(r.front()) && !isEdge(r.back()));
        TW_FUZZ_CHECK(r.find(tw::kDelimiterMark) == std::string::npos);
        TW_FUZZ_CHECK(tw::isValidUtf8(r));
        TW_FUZZ_CHECK(!tw::recordTitle(r).empty());
    }
    if (!crlf.records.empty()) {
        TW_FUZZ_CHECK(tw::test::splitRecords(tw::test::joinRecords(crlf.records)) == crlf.records);
    }

    // With LF breaks the records are the same but for the breaks.
    const tw::vcard::CardRecords lf = tw::vcard::readVCards(bytes, tw::LineEnds::Lf);
    TW_FUZZ_CHECK(lf.records.size() == crlf.records.size());
    for (std::size_t i = 0; i < lf.records.size(); ++i) {
        std::string withCrLf;
        for (const char c : lf.records[i]) {
            if (c == '\n') {
                withCrLf += '\r';
            }
            withCrLf += c;
        }
        TW_FUZZ_CHECK(withCrLf == crlf.records[i]);
    }

    // Imported once, every record is there for a second import.
    const std::vector<std::string>& table = crlf.records;
    const tw::vcard::ExistingRecords existing{
        table.size(), [&table](std::size_t i) -> std::string_view { return table[i]; }};
    const tw::vcard::NewContacts again = tw::vcard::selectNewContacts(existing, table);
    TW_FUZZ_CHECK(again.records.empty() && again.alreadyThere == table.size());
    return 0;
}
