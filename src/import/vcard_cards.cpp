/*
 * Turns the cards of a vCard file into plain text records: a title line, then captioned lines,
 * then notes. readVCards pulls content lines from a LineReader, tracks BEGIN and END nesting, and
 * hands the lines of the outermost card to a CardReader, which decodes them into a Card. No text
 * is built until the card closes, because group labels and the title depend on properties that may
 * come later in the card; recordOf then puts the record together. The version is shared state: a
 * VERSION line sets it in both the Card and the reader, and finishing a card puts both back to
 * 3.0.
 */
#include "import/vcard_cards.h"

#include <array>
#include <utility>

#include "common/trim.h"
#include "import/vcard_lines.h"
#include "import/vcard_text.h"

namespace tw::vcard {

namespace {

// One phone, e-mail, postal or web address of a card, with its kinds until the card's end
// brings the group labels.
struct Entry {
    // Matched against Card::labels in applyLabel; when it is empty, no label can reach this entry.
    std::string group;
    std::vector<std::string> kinds;
    std::string value;
};

// What a card holds of the properties a record shows.
struct Card {
    // decoded() looks at this to decide whether a line's charset counts.
    Version version = Version::V30;
    std::string formattedName;
    std::string structuredName;
    std::string nickname;
    std::string organisation;
    std::string jobTitle;
    std::string role;
    std::vector<Entry> phones;
    std::vector<Entry> emails;
    std::vector<Entry> addresses;
    std::vector<Entry> addressLabels;  // LABEL: the address as printed, for a card without ADR
    std::vector<Entry> webs;
    std::string birthday;
    std::string anniversary;
    std::vector<std::string> notes;
    // Kept apart from the entries because a label may stand before or after the property it names.
    // Their order matters when a group has two labels.
    std::vector<std::pair<std::string, std::string>> labels;  // group, label
};

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only A to Z change, so the bytes of a multi-byte UTF-8 character pass through untouched.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool isUpperCaseWord(std::string_view text) {
    bool letter = false;
    for (const char c : text) {
        if (c >= 'a' && c <= 'z') {
            return false;
        }
        letter = letter || (c >= 'A' && c <= 'Z');
    }
    // False without a single ASCII letter, so a word of digits alone is not taken for upper case.
    return letter;
}

// The word a record shows for a TYPE value (empty: none, as for "pref", "voice" or
// "internet", which every phone or mail address is unless it says otherwise).
std::string kindWord(std::string_view type) {
    struct Known {
        std::string_view type;
        std::string_view word;
    };
    // Searched with the whole type, before an "X-" is taken off, so X-MOBILE needs its own row. A
    // row with an empty word hides the type; without the row the type itself would be shown.
    static constexpr std::array<Known, 27> kKnown{{
        {"PREF", ""},
        {"VOICE", ""},
        {"INTERNET", ""},
        {"X400", ""},
        {"DOM", ""},
        {"INTL", ""},
        {"POSTAL", ""},
        {"PARCEL", ""},
        {"TEXT", "text"},
        {"CELL", "mobile"},
        {"MOBILE", "mobile"},
        {"HOME", "home"},
        {"WORK", "work"},
        {"FAX", "fax"},
        {"PAGER", "pager"},
        {"CAR", "car"},
        {"VIDEO", "video"},
        {"ISDN", "ISDN"},
        {"MSG", "messages"},
        {"BBS", "BBS"},
        {"MODEM", "modem"},
        {"PCS", "PCS"},
        {"TEXTPHONE", "textphone"},
        {"MAIN", "main"},
        {"IPHONE", "iPhone"},
        {"OTHER", "other"},
        {"X-MOBILE", "mobile"},
    }};
    for (const Known& k : kKnown) {
        if (equalsNoCase(type, k.type)) {
            return std::string(k.word);
        }
    }
    std::string_view word = type;
    // More than two characters are asked for so that a bare "X-" is not cut down to nothing.
    if (word.size() > 2 && (word[0] == 'x' || word[0] == 'X') && word[1] == '-') {
        word.remove_prefix(2);
    }
    // An unlisted type in capitals is lowered, one with small letters keeps its spelling:
    // "X-SATELLITE" gives "satellite", "X-DeskPhone" gives "DeskPhone".
    return isUpperCaseWord(word) ? lowerAscii(word) : std::string(word);
}

// An X-ABLabel as a record shows it: Apple's own labels ("_$!<HomeFAX>!$_") as words, the
// ones a person typed as typed.
std::string labelText(std::string_view label) {
    // The frame takes four characters at each end; the length check keeps size() - 8 from wrapping
    // around.
    if (label.starts_with("_$!<") && label.ends_with(">!$_") && label.size() >= 8) {
        const std::string_view inner = label.substr(4, label.size() - 8);
        struct Known {
            std::string_view label;
            std::string_view word;
        };
        static constexpr std::array<Known, 6> kKnown{{{"HomeFAX", "home fax"},
                                                      {"WorkFAX", "work fax"},
                                                      {"OtherFAX", "other fax"},
                                                      {"HomePage", "home page"},
                                                      {"iPhone", "iPhone"},
                                                      {"AppleWatch", "Apple Watch"}}};
        for (const Known& k : kKnown) {
            if (inner == k.label) {
                return std::string(k.word);
            }
        }
        // A framed label that is not in the table is only lowered: "_$!<Mother>!$_" gives
        // "mother".
        return lowerAscii(inner);
    }
    return std::string(label);
}

// Every piece of a structured value, its comma lists joined by `listJoiner`, each undone of its
// escapes and made one line.
std::vector<std::string> components(std::string_view value, std::string_view listJoiner) {
    std::vector<std::string> out;
    // Splitting comes before unescaping: an escaped semicolon or comma belongs to the text and
    // would look like a separator once its backslash was gone.
    for (const std::string_view piece : splitUnescaped(value, ';')) {
        std::string joined;
        for (const std::string_view item : splitUnescaped(piece, ',')) {
            const std::string one = oneLine(cleanText(unescape(item)), ", ");
            if (one.empty()) {
                continue;
            }
            if (!joined.empty()) {
                joined += listJoiner;
            }
            joined += one;
        }
        // Pushed even when empty, so that each piece keeps its position; nameFromParts finds the
        // family and given names by index.
        out.push_back(std::move(joined));
    }
    return out;
}

std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view joiner) {
    std::string out;
    for (const std::string& p : parts) {
        // Skipping empty parts keeps joiners from doubling or standing at the ends.
        if (p.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += joiner;
        }
        out += p;
    }
    return out;
}

std::string textValue(std::string_view value) {
    // unescape goes first since it can bring in line breaks, which oneLine then has to take out.
    return oneLine(cleanText(unescape(value)), " ");
}

// "Given Family" from N (family; given; additional; prefixes; suffixes).
std::string nameFromParts(std::string_view value) {
    const std::vector<std::string> parts = components(value, " ");
    // Additional names, prefixes and suffixes are left out: "Doe;John;Q.;Dr.;" gives "John Doe". A
    // value with one piece gives the family name alone.
    const std::string family = parts.empty() ? std::string() : parts[0];
    const std::string given = parts.size() > 1 ? parts[1] : std::string();
    return joinNonEmpty({given, family}, " ");
}

// A postal address on one line: post office box, extended address, street, locality, region,
// postal code, country.
std::string addressLine(std::string_view value) {
    // Empty pieces drop out: ";;1 Main St;Springfield;;12345;USA" gives "1 Main St, Springfield,
    // 12345, USA".
    return joinNonEmpty(components(value, ", "), ", ");
}

// A phone number, without the "tel:" of a URI and with its extension written out.
std::string phoneNumber(std::string_view value) {
    std::string text = textValue(value);
    if (text.size() > 4 && equalsNoCase(std::string_view(text).substr(0, 4), "tel:")) {
        std::string_view uri = std::string_view(text).substr(4);
        const std::size_t semicolon = uri.find(';');
        std::string number = oneLine(uri.substr(0, semicolon), " ");
        if (semicolon != std::string_view::npos) {
            // Of the URI's parameters only the extension is kept: "tel:+1-555-0100;ext=12" gives
            // "+1-555-0100 ext. 12", and a phone-context is dropped.
            for (const std::string_view p : splitUnescaped(uri.substr(semicolon + 1), ';')) {
                if (p.size() > 4 && equalsNoCase(p.substr(0, 4), "ext=")) {
                    number += " ext. ";
                    number += p.substr(4);
                }
            }
        }
        return oneLine(number, " ");
    }
    return text;
}

// The kinds a line's types name, as text a record can hold (a type's bytes are read as a value
// without a character set is).
std::vector<std::string> kindsOf(const ContentLine& line, CharsetDecoder& decoder) {
    std::vector<std::string> kinds;
    for (const std::string_view t : line.types) {
        // Duplicates are looked for among the finished words, not the types: "CELL" and "MOBILE"
        // both become "mobile" and are listed once.
        std::string word = oneLine(cleanText(decoder.decode(kindWord(t), "")), " ");
        if (word.empty()) {
            continue;
        }
        bool seen = false;
        for (const std::string& k : kinds) {
            seen = seen || k == word;
        }
        if (!seen) {
            kinds.push_back(std::move(word));
        }
    }
    return kinds;
}

bool digits(std::string_view s) {
    for (const char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    // False for an empty text, which is why dateLine asks whether there is a year before it checks
    // the year's digits.
    return !s.empty();
}

bool validMonthDay(std::string_view month, std::string_view day) {
    // Reads two characters of each text unchecked, so the caller must have made sure that both are
    // two digits. Only the ranges 1 to 12 and 1 to 31 are tested, not the length of the month.
    const int m = (month[0] - '0') * 10 + (month[1] - '0');
    const int d = (day[0] - '0') * 10 + (day[1] - '0');
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// Appends "<caption> (<kinds>): <value>" or "<caption>: <value>".
void addLine(std::vector<std::string>& lines, std::string_view caption,
             const std::vector<std::string>& kinds, std::string_view value) {
    if (value.empty()) {
        return;
    }
    std::string line(caption);
    if (!kinds.empty()) {
        line += " (";
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            line += i == 0 ? "" : ", ";
            line += kinds[i];
        }
        line += ')';
    }
    line += ": ";
    line += value;
    // The whole line is compared, kinds included: a number given once as "home" and once as "work"
    // keeps both lines.
    for (const std::string& l : lines) {
        if (l == line) {
            return;  // the same line twice in one card (exports repeat a number)
        }
    }
    lines.push_back(std::move(line));
}

// A record cannot hold "++++", the delimiter between records: a run of four or more plus signs
// gets a space after every third.
void breakDelimiters(std::string& text) {
    if (text.find("++++") == std::string::npos) {
        return;
    }
    std::string out;
    // At most one space is added for every three plus signs, so a third more room is enough.
    out.reserve(text.size() + text.size() / 3);
    std::size_t run = 0;
    for (const char c : text) {
        if (c == '+') {
            // The space goes in before the fourth plus and the count starts again, so seven in a
            // row become "+++ +++ +".
            if (run == 3) {
                out += ' ';
                run = 0;
            }
            ++run;
        } else {
            run = 0;
        }
        out += c;
    }
    text = std::move(out);
}

// Sorts decoded properties into the Card by name, ignoring case; a name that take does not list is
// dropped. It holds only references, so readVCards can make a new one for each line, but the Card
// and the decoder must outlive it.
class CardReader {
public:
    CardReader(Card& card, CharsetDecoder& decoder) : card_(card), decoder_(decoder) {}

    // Takes one content line of the card.
    void take(const ContentLine& line) {
        const std::string_view n = line.name;
        if (equalsNoCase(n, "FN")) {
            // The first value that is not empty wins; a later FN counts only while the field is
            // still empty. N, BDAY and ANNIVERSARY follow the same rule.
            if (card_.formattedName.empty()) {
                card_.formattedName = textValue(decoded(line));
            }
        } else if (equalsNoCase(n, "N")) {
            if (card_.structuredName.empty()) {
                card_.structuredName = nameFromParts(decoded(line));
            }
        } else if (equalsNoCase(n, "NICKNAME")) {
            // NICKNAME, ORG, TITLE and ROLE add up instead: addTo joins a repeated property to the
            // earlier value with a comma.
            addTo(card_.nickname, joinNonEmpty(components(decoded(line), ", "), ", "));
        } else if (equalsNoCase(n, "ORG")) {
            addTo(card_.organisation, joinNonEmpty(components(decoded(line), ", "), ", "));
        } else if (equalsNoCase(n, "TITLE")) {
            addTo(card_.jobTitle, textValue(decoded(line)));
        } else if (equalsNoCase(n, "ROLE")) {
            addTo(card_.role, textValue(decoded(line)));
        } else if (equalsNoCase(n, "TEL")) {
            // The group is copied because the entry has to outlast the line, which the reader
            // fills anew.
            card_.phones.push_back(
                {std::string(line.group), kindsOf(line, decoder_), phoneNumber(decoded(line))});
        } else if (equalsNoCase(n, "EMAIL")) {
            card_.emails.push_back(
                {std::string(line.group), kindsOf(line, decoder_), textValue(decoded(line))});
        } else if (equalsNoCase(n, "ADR")) {
            card_.addresses.push_back(
                {std::string(line.group), kindsOf(line, decoder_), addressLine(decoded(line))});
        } else if (equalsNoCase(n, "LABEL")) {
            // LABEL is running text and not a structured value, so it is not split at semicolons
            // as ADR is.
            card_.addressLabels.push_back({std::string(line.group), kindsOf(line, decoder_),
                                           oneLine(cleanText(unescape(decoded(line))), ", ")});
        } else if (equalsNoCase(n, "URL")) {
            card_.webs.push_back(
                {std::string(line.group), kindsOf(line, decoder_), textValue(decoded(line))});
        } else if (equalsNoCase(n, "BDAY")) {
            if (card_.birthday.empty()) {
                card_.birthday = dateLine(textValue(decoded(line)), line.omitYear);
            }
        } else if (equalsNoCase(n, "ANNIVERSARY")) {
            if (card_.anniversary.empty()) {
                card_.anniversary = dateLine(textValue(decoded(line)), line.omitYear);
            }
        } else if (equalsNoCase(n, "NOTE")) {
            card_.notes.push_back(cleanText(unescape(decoded(line))));
        } else if (equalsNoCase(n, "X-ABLABEL") && !line.group.empty()) {
            // Only labels with a group get here; without one a label could not be tied to an
            // entry.
            card_.labels.emplace_back(std::string(line.group), labelText(textValue(decoded(line))));
        }
    }

private:
    static void addTo(std::string& field, const std::string& more) {
        if (more.empty()) {
            return;
        }
        if (!field.empty()) {
            field += ", ";
        }
        field += more;
    }

    // The value's bytes as UTF-8 text, still escaped; binary (base64) values give nothing.
    std::string decoded(const ContentLine& line) {
        if (line.encoding == ValueEncoding::Base64) {
            return {};
        }
        if (line.encoding == ValueEncoding::QuotedPrintable) {
            // Quoted-printable spells out bytes in the line's charset, so it has to be undone
            // before the charset is converted.
            return decoder_.decode(decodeQuotedPrintable(line.value), line.charset);
        }
        // vCard 4.0 is UTF-8 by definition and has no CHARSET parameter, so a charset on such a
        // line is not passed on.
        return decoder_.decode(line.value, card_.version == Version::V40 ? "" : line.charset);
    }

    Card& card_;
    CharsetDecoder& decoder_;
};

// The group label of `entry`, in place of its kinds.
void applyLabel(Entry& entry, const Card& card) {
    if (entry.group.empty()) {
        return;
    }
    // The first label of the group that is not empty replaces all the kinds; without one the kinds
    // stay. "item1.TEL;TYPE=CELL" with "item1.X-ABLabel:Boat" is shown as "Phone (Boat)".
    for (const auto& [group, label] : card.labels) {
        if (equalsNoCase(group, entry.group) && !label.empty()) {
            entry.kinds = {label};
            return;
        }
    }
}

// The card's record, or an empty text when it has no name, address or number.
std::string recordOf(Card& card, std::string_view lineBreak) {
    // LABEL repeats an ADR as it is printed; alone, it is the card's postal address.
    if (card.addresses.empty()) {
        // Done before the labels are applied, so that these entries get their group labels too.
        // This empties part of the card, which finish replaces right afterwards.
        card.addresses = std::move(card.addressLabels);
    }
    for (auto* list : {&card.phones, &card.emails, &card.addresses, &card.webs}) {
        for (Entry& e : *list) {
            applyLabel(e, card);
        }
    }
    const auto firstValue = [](const std::vector<Entry>& list) {
        for (const Entry& e : list) {
            if (!e.value.empty()) {
                return e.value;
            }
        }
        return std::string();
    };
    std::string title = card.formattedName;
    // The first text that is not empty becomes the title. The values are copied, so a company that
    // serves as title still gets its "Company" line below.
    for (const auto& next : {card.structuredName, card.organisation, firstValue(card.emails),
                             firstValue(card.phones), firstValue(card.addresses)}) {
        if (!title.empty()) {
            break;
        }
        title = next;
    }
    if (title.empty()) {
        // finish counts this as an unnamed card. A nickname, a web address or a note alone does
        // not make a record.
        return {};
    }

    std::vector<std::string> lines;
    addLine(lines, "Nickname", {}, card.nickname);
    addLine(lines, "Company", {}, card.organisation);
    addLine(lines, "Job title", {}, card.jobTitle);
    addLine(lines, "Role", {}, card.role);
    for (const Entry& e : card.phones) {
        addLine(lines, "Phone", e.kinds, e.value);
    }
    for (const Entry& e : card.emails) {
        addLine(lines, "E-mail", e.kinds, e.value);
    }
    for (const Entry& e : card.addresses) {
        addLine(lines, "Address", e.kinds, e.value);
    }
    for (const Entry& e : card.webs) {
        addLine(lines, "Web", e.kinds, e.value);
    }
    addLine(lines, "Birthday", {}, card.birthday);
    addLine(lines, "Anniversary", {}, card.anniversary);

    std::string record = std::move(title);
    for (const std::string& l : lines) {
        record += lineBreak;
        record += l;
    }
    // The notes' lines, without the spaces at their ends and the empty lines around them.
    for (const std::string& note : card.notes) {
        std::vector<std::string_view> noteLines;
        std::size_t at = 0;
        // With <= an empty last line is visited too, and the loop still ends because at is then
        // size() + 1. An empty note gives one empty line, which is dropped below.
        while (at <= note.size()) {
            std::size_t end = note.find('\n', at);
            if (end == std::string::npos) {
                end = note.size();
            }
            std::string_view l = std::string_view(note).substr(at, end - at);
            while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) {
                l.remove_suffix(1);
            }
            while (!l.empty() && l.front() == ' ') {
                l.remove_prefix(1);
            }
            noteLines.push_back(l);
            at = end + 1;
        }
        // Empty lines between others stay; a note of nothing but blank lines adds nothing to the
        // record.
        while (!noteLines.empty() && noteLines.back().empty()) {
            noteLines.pop_back();
        }
        std::size_t first = 0;
        while (first < noteLines.size() && noteLines[first].empty()) {
            ++first;
        }
        for (std::size_t i = first; i < noteLines.size(); ++i) {
            record += lineBreak;
            record += noteLines[i];
        }
    }
    // Done last, on the finished text, so that title, values and notes are all covered.
    breakDelimiters(record);
    return record;
}

Version versionNamed(std::string_view value) {
    if (value.starts_with("2.")) {
        return Version::V21;
    }
    if (value.starts_with("4.")) {
        return Version::V40;
    }
    // Also the result for a version that is empty or not known here.
    return Version::V30;
}

// A value without the spaces and tabs at its ends.
std::string_view trimmed(std::string_view v) {
    return trimChars(v, " \t");
}

}  // namespace

// Gives month-day-year, or month-day when there is no year: "1985-04-12T00:00:00Z" and "19850412"
// give "04-12-1985", "--04-12" and "--0412" give "04-12". A value that fits none of these forms
// comes back whole, only trimmed.
std::string dateLine(std::string_view value, std::string_view omitYear) {
    std::string_view v = trimmed(value);
    // The time is cut off for the parsing only; v stays whole, so free text with a capital T, such
    // as "Tuesday", is returned complete.
    const std::size_t time = v.find('T');
    std::string_view date = time == std::string_view::npos ? v : v.substr(0, time);
    std::string_view year;
    std::string_view month;
    std::string_view day;
    if (date.size() == 10 && date[4] == '-' && date[7] == '-') {
        year = date.substr(0, 4);
        month = date.substr(5, 2);
        day = date.substr(8, 2);
    } else if (date.size() == 8 && digits(date)) {
        year = date.substr(0, 4);
        month = date.substr(4, 2);
        day = date.substr(6, 2);
    } else if (date.size() == 7 && date.starts_with("--") && date[4] == '-') {
        month = date.substr(2, 2);
        day = date.substr(5, 2);
    } else if (date.size() == 6 && date.starts_with("--")) {
        month = date.substr(2, 2);
        day = date.substr(4, 2);
    } else {
        return std::string(v);
    }
    // The digit checks must come before validMonthDay, which calculates with the characters as
    // they are. "1985-13-40" passes the digits, fails the ranges and is returned as it came.
    if (!digits(month) || !digits(day) || (!year.empty() && !digits(year)) ||
        !validMonthDay(month, day)) {
        return std::string(v);
    }
    std::string out(month);
    out += '-';
    out += day;
    // omitYear is a year that is not to be shown: when it is "1604", the value "1604-05-17" gives
    // "05-17".
    if (!year.empty() && year != omitYear) {
        out += '-';
        out += year;
    }
    return out;
}

CardRecords readVCards(std::string_view bytes, LineEnds ends) {
    CardRecords result;
    // Declared before the reader so that it outlives it: the text the reader walks through may be
    // stored here.
    std::string converted;
    LineReader reader(fileText(bytes, converted));
    CharsetDecoder decoder;
    const std::string_view lineBreak = tw::lineBreak(ends);

    ContentLine line;
    Card card;
    int depth = 0;  // 1 inside a card; more inside a card an AGENT property holds
    const auto finish = [&] {
        // Counted with or without a record: each call raises cards by one and adds either a record
        // or an unnamed card.
        ++result.cards;
        std::string record = recordOf(card, lineBreak);
        if (record.empty()) {
            ++result.unnamed;
        } else {
            result.records.push_back(std::move(record));
        }
        // Back to the defaults, so that a following card is not read by this one's version before
        // its own VERSION line comes.
        card = Card();
        reader.setVersion(Version::V30);
    };
    while (reader.next(line)) {
        const bool begin = equalsNoCase(line.name, "BEGIN");
        const bool end = equalsNoCase(line.name, "END");
        if ((begin || end) && equalsNoCase(trimmed(line.value), "VCARD")) {
            // BEGIN, BEGIN, END, END takes depth through 1, 2, 1, 0 and finishes one card. A stray
            // END at depth 0 is ignored, so depth never goes negative.
            if (begin) {
                ++depth;
            } else if (depth > 0 && --depth == 0) {
                finish();
            }
            continue;
        }
        if (depth != 1) {
            continue;  // outside any card, or inside one that a property of the card holds
        }
        if (equalsNoCase(line.name, "VERSION")) {
            // Applies from the next line on. Both are set because CardReader goes by the card's
            // version and the reader by its own.
            card.version = versionNamed(trimmed(line.value));
            reader.setVersion(card.version);
            continue;
        }
        CardReader(card, decoder).take(line);
    }
    // One call is enough at a greater depth too, since lines of an inner card were never stored.
    if (depth > 0) {
        finish();  // a file cut off inside a card still gives what it holds
    }
    return result;
}

}  // namespace tw::vcard
