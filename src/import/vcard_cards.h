#pragma once
// vCard files (versions 2.1, 3.0 and 4.0, many cards a file) read as records of crm.txt: the
// title first (FN; else N as "Given Family"; else ORG; else the first e-mail address, phone
// number or postal address), then one plain line per property a person reads, the note's lines
// last. Photos, logos, sounds, keys, UIDs, X- properties and every other property stay out;
// an X-ABLabel names the kind of its group's phone, e-mail, address or web address.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"

namespace tw::vcard {

struct CardRecords {
    // One record a card, in the order of the file, lines separated by `ends`' line break.
    std::vector<std::string> records;
    // The cards found (BEGIN:VCARD to END:VCARD, or to the end of the file).
    std::size_t cards = 0;
    // Cards without any name, address or number: no record.
    std::size_t unnamed = 0;
};

// Reads every card of a file's bytes (a byte-order mark, UTF-16, CR LF or LF line breaks).
CardRecords readVCards(std::string_view bytes, LineEnds ends = LineEnds::CrLf);

// The birthday text of a BDAY or ANNIVERSARY value: MM-DD-YYYY for a full date ("1985-04-12",
// "19850412", a time after it), MM-DD for one without a year ("--04-12", "--0412", or the year
// Apple writes with X-APPLE-OMIT-YEAR); any other value as it is written.
std::string dateLine(std::string_view value, std::string_view omitYear);

}  // namespace tw::vcard
