#pragma once
// Deterministic contact files for the benchmarks: realistic records of about 206 bytes with
// Windows-1252 letters (names, addresses, phones, mail and web addresses, dated notes), and the
// files with one very long line. The same arguments always give the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::bench {

// `count` records joined by CR LF "++++" CR LF, as crm.txt holds them.
std::string generateContacts(std::size_t count, std::uint64_t seed = 42);

// Where a long line stands in a long-line file.
enum class LongLine {
    Title,  // the first record's title line
    Body,   // a line in the first record's body
    Whole,  // the whole file is that one line (no line break, no delimiter)
};

// `lineBytes` of words and spaces on one line, placed as `where` says; for Title and Body it
// stands among `count` ordinary records.
std::string generateLongLineFile(LongLine where, std::size_t lineBytes, std::size_t count,
                                 std::uint64_t seed = 42);

}  // namespace tw::bench
