/*
 * Builds contact text as Windows-1252 bytes, either ordinary records joined by a delimiter or a
 * file with one line of a chosen length. Both entry points seed one Random and hand it, with a
 * single output string, by reference to the append helpers, which take their words from fixed
 * tables. Each draw moves the shared state on, so the bytes depend on the seed, the tables and the
 * exact order of the draws: adding, dropping or moving a draw shifts what follows. The helpers
 * only append, except appendWords, which also cuts its text back to an exact length.
 */
#include "contact_generator.h"

#include <array>
#include <string_view>

namespace tw::bench {

namespace {

using std::string_view;

// Names, places and notes in Windows-1252 bytes (0xE4 a-umlaut, 0xE9 e-acute, 0xDF sharp s,
// 0x80 the euro sign, 0x96 the en dash, ...). A hex escape that a letter a-f follows is closed
// by splitting the literal ("Sch\xE4" "fer").
constexpr std::array<string_view, 24> kFirst = {"J\xFCrgen",
                                                "Ren\xE9",
                                                "Bj\xF6rn",
                                                "Fran\xE7oise",
                                                "Jos\xE9",
                                                "Ana",
                                                "S\xF8ren",
                                                "Zo\xEB",
                                                "Ada",
                                                "Tobin",
                                                "Ma\xEBl",
                                                "H\xE9l\xE8ne",
                                                "Andr\xE9",
                                                "Mar\xED"
                                                "a",
                                                "G\xFCnter",
                                                "Chlo\xE9",
                                                "Ingrid",
                                                "\xC9milie",
                                                "Sebasti\xE1n",
                                                "Kl\xE4re",
                                                "Nu\xF1o",
                                                "\xD8ystein",
                                                "Agn\xE8s",
                                                "Lars"};
// Unsplit, "\xEDa" would be read as the one escape 0xEDA, too large for a char. The commas matter
// as much: without one, two literals join silently and the array's last entry becomes an empty
// view. Each first and last name keeps some ASCII letters, so neither half of a mail address is
// empty.
constexpr std::array<string_view, 24> kLast = {"M\xFCller",
                                               "Str\xF6m",
                                               "Quell",
                                               "Marsh",
                                               "Garc\xED"
                                               "a",
                                               "Dubois",
                                               "Sch\xE4"
                                               "fer",
                                               "N\xFA\xF1"
                                               "ez",
                                               "Lef\xE8vre",
                                               "\xC5gren",
                                               "Brandt",
                                               "Ib\xE1\xF1"
                                               "ez",
                                               "K\xF6hler",
                                               "Fran\xE7ois",
                                               "Jensen",
                                               "Ho\xDF",
                                               "Wei\xDF",
                                               "Ortega",
                                               "\xD6zdemir",
                                               "Berg",
                                               "Dupr\xE9",
                                               "Rossi",
                                               "\xDCnal",
                                               "Castell\xF3"};
constexpr std::array<string_view, 16> kCompany = {"M\xFCller & S\xF6hne GmbH",
                                                  "Caf\xE9 du Nord",
                                                  "Nordlicht AB",
                                                  "B\xE4"
                                                  "ckerei Ho\xDF",
                                                  "Garc\xED"
                                                  "a Log\xEDstica",
                                                  "Atelier Lef\xE8vre",
                                                  "Quell Supply",
                                                  "Marsh & Tobin Ltd",
                                                  "Fjordbr\xFC"
                                                  "ck AS",
                                                  "Pe\xF1"
                                                  "a Hermanos",
                                                  "Dallas Freight",
                                                  "K\xF6hler Technik",
                                                  "Stra\xDF"
                                                  "enbau Ost",
                                                  "\xC9"
                                                  "cole Sainte-Anne",
                                                  "Papua Trading",
                                                  "Ib\xE9rica Textil"};
constexpr std::array<string_view, 16> kStreet = {
    "Hauptstra\xDF"
    "e",
    "Rue de la Paix",
    "Storgatan",
    "Calle Mayor",
    "K\xF6nigsallee",
    "Avenue Foch",
    "\xD8sterbro",
    "Via Roma",
    "Elm Street",
    "M\xFChlenweg",
    "Place Vend\xF4me",
    "Gran V\xED"
    "a",
    "Drottninggatan",
    "Schlo\xDFplatz",
    "Quai d'Orsay",
    "Main Road"};
constexpr std::array<string_view, 16> kCity = {"M\xFCnchen",
                                               "K\xF6ln",
                                               "Malm\xF6",
                                               "Z\xFCrich",
                                               "Montr\xE9"
                                               "al",
                                               "S\xE3o Paulo",
                                               "Troms\xF8",
                                               "Link\xF6ping",
                                               "Dallas",
                                               "Gen\xE8ve",
                                               "D\xFCsseldorf",
                                               "C\xF3rdoba",
                                               "Aarhus",
                                               "Lyon",
                                               "Graz",
                                               "Bergen"};
// No entry may hold a line break, or the long lines made from these words would fall apart. 0x80
// and 0x96 lie in the range where Windows-1252 differs from Latin-1, and neither byte can start a
// character in UTF-8.
constexpr std::array<string_view, 24> kNoteWords = {
    "Called",     "about", "the",     "order",    "r\xE9sum\xE9", "caf\xE9",  "visit",  "Monday",
    "price",      "\x80",  "invoice", "contract", "follow-up",    "samples",  "budget", "offer",
    "d\xE9j\xE0", "vu",    "meeting", "\x96",     "Friday",       "na\xEFve", "supply", "delivery"};

// A small linear congruential generator: the same seed gives the same file everywhere.
class Random {
public:
    // Any seed works, 0 included, since the added constant moves the state off 0 at the first
    // draw.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::size_t below(std::size_t n) {
        // Unsigned arithmetic wraps at 64 bits, and that wrap is the generator's modulus.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat in short cycles (the lowest merely alternates),
        // so the shift drops them and keeps the top 31, which also fit a 32-bit size_t. n must not
        // be 0.
        return static_cast<std::size_t>(state_ >> 33) % n;
    }

private:
    std::uint64_t state_;
};

// N comes from the table's type, so the index stays in range when a table's size changes. The view
// points into a string literal and stays valid for the whole run.
template <std::size_t N>
string_view pick(Random& r, const std::array<string_view, N>& words) {
    return words[r.below(N)];
}

// Takes one draw per digit and keeps leading zeros, so five digits can read 00417.
void appendDigits(std::string& out, Random& r, int digits) {
    for (int i = 0; i < digits; ++i) {
        out += static_cast<char>('0' + r.below(10));
    }
}

// The ASCII letters of a name, lower-cased, for a mail address.
void appendAsciiLower(std::string& out, string_view name) {
    for (const char c : name) {
        // Plain ranges do not depend on the locale. Bytes above 0x7F fail both tests whether char
        // is signed or not, so they drop out: "J\xFCrgen" gives "jrgen".
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c >= 'a' && c <= 'z') {
            out += c;
        }
    }
}

// One record: name; company and address; phone and mail; for one in three a web address; then
// dated notes up to a length drawn between 156 and 248 bytes (about 206 with the last word).
void appendRecord(std::string& out, Random& r, std::size_t index) {
    // The string already holds the earlier records and delimiters, so this record's length is
    // counted from here.
    const std::size_t start = out.size();
    const string_view first = pick(r, kFirst);
    const string_view last = pick(r, kLast);
    out += first;
    out += ' ';
    out += last;
    out += "\r\n";
    out += pick(r, kCompany);
    out += ", ";
    out += pick(r, kStreet);
    out += ' ';
    // The digit count, 1 or 2, is drawn before the call begins, then the digits themselves.
    appendDigits(out, r, 1 + static_cast<int>(r.below(2)));
    out += ", ";
    appendDigits(out, r, 5);
    out += ' ';
    out += pick(r, kCity);
    out += "\r\nTel. +";
    appendDigits(out, r, 2);
    out += ' ';
    appendDigits(out, r, 3);
    out += ' ';
    appendDigits(out, r, 7);
    out += "  ";
    appendAsciiLower(out, first);
    out += '.';
    appendAsciiLower(out, last);
    // The number repeats after 1000 records: index 1000 gives 0 and 1001 gives 1.
    out += std::to_string(index % 1000);
    out += "@example.com\r\n";
    if (r.below(3) == 0) {
        out += "www.example.org/";
        appendAsciiLower(out, last);
        out += "\r\n";
    }
    const std::size_t month = 1 + r.below(12);
    // Stopping at 28 makes the day valid in every month.
    const std::size_t day = 1 + r.below(28);
    out += "2024-";
    out += static_cast<char>('0' + month / 10);
    out += static_cast<char>('0' + month % 10);
    out += '-';
    out += static_cast<char>('0' + day / 10);
    out += static_cast<char>('0' + day % 10);
    out += ':';
    const std::size_t target = 156 + r.below(93);
    // The length is tested before each word, so the last may run over: at 199 bytes with a target
    // of 200, " follow-up" makes 209, and the full stop 210. When the lines above already reach
    // the target, no word is added.
    while (out.size() - start < target) {
        out += ' ';
        out += pick(r, kNoteWords);
    }
    out += '.';
}

// No table entry holds a plus sign and a record has just the one before its phone number, so this
// mark cannot turn up inside a record.
constexpr string_view kDelimiter = "\r\n++++\r\n";

// `bytes` of note words and spaces, no line break; never ends in a space the load would trim.
void appendWords(std::string& out, Random& r, std::size_t bytes) {
    const std::size_t end = out.size() + bytes;
    while (out.size() < end) {
        out += pick(r, kNoteWords);
        out += ' ';
    }
    // Cuts the overshoot, perhaps inside a word but never inside a character, as each is one byte.
    out.resize(end);
    if (!out.empty() && out.back() == ' ') {
        // Replacing the space rather than removing it keeps the length exact: 7 bytes that begin
        // with "Called " become "Calledx".
        out.back() = 'x';
    }
}

}  // namespace

// A count of 0 gives an empty string. With the same seed, a smaller file is the exact beginning of
// a larger one.
std::string generateContacts(std::size_t count, std::uint64_t seed) {
    Random r(seed);
    std::string out;
    // About 206 bytes of record and 8 of delimiter make 214, rounded up a little; the string still
    // grows if the records run longer.
    out.reserve(count * 216);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += kDelimiter;
        }
        appendRecord(out, r, i + 1);
    }
    return out;
}

std::string generateLongLineFile(LongLine where, std::size_t lineBytes, std::size_t count,
                                 std::uint64_t seed) {
    Random r(seed);
    std::string out;
    // The result is exactly lineBytes long, and count plays no part.
    if (where == LongLine::Whole) {
        out.reserve(lineBytes);
        appendWords(out, r, lineBytes);
        return out;
    }
    out.reserve(lineBytes + count * 216);
    // Title and Body make the same draws, so equal arguments give the same long line and the same
    // records after it.
    if (where == LongLine::Title) {
        appendWords(out, r, lineBytes);
        out += "\r\nA contact whose title is one long line";
    } else {
        out += "A contact with one long line in its notes\r\n";
        appendWords(out, r, lineBytes);
    }
    // The long record counts as the first, so count - 1 ordinary ones follow, numbered from 2; a
    // count of 0 or 1 leaves it alone.
    for (std::size_t i = 1; i < count; ++i) {
        out += kDelimiter;
        appendRecord(out, r, i + 1);
    }
    return out;
}

}  // namespace tw::bench
