// Writes a benchmark contact file:
//   generate_contacts records COUNT FILE
//   generate_contacts long-title|long-body LINE_BYTES COUNT FILE
//   generate_contacts single-line LINE_BYTES FILE

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "contact_generator.h"

namespace {

// Returns exit status 2, which tells a wrong command line from a failed write, status 1.
int usage() {
    std::fprintf(stderr,
                 "usage: generate_contacts records COUNT FILE\n"
                 "       generate_contacts long-title|long-body LINE_BYTES COUNT FILE\n"
                 "       generate_contacts single-line LINE_BYTES FILE\n");
    return 2;
}

// Reading stops at the first character that is not a digit, so "12k" gives 12, and text without a
// number gives 0.
std::size_t number(const char* text) {
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

int writeTo(const char* file, const std::string& bytes) {
    // Binary mode keeps each CR LF as it is; text mode on Windows would write another CR before
    // the LF.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also sees errors that appear only then, as
    // well as a failed open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "could not write %s\n", file);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    using tw::bench::LongLine;
    if (argc < 2) {
        return usage();
    }
    const std::string_view kind = argv[1];
    // argc counts the program name too, and the seed keeps its default.
    if (kind == "records" && argc == 4) {
        return writeTo(argv[3], tw::bench::generateContacts(number(argv[2])));
    }
    if ((kind == "long-title" || kind == "long-body") && argc == 5) {
        const LongLine where = kind == "long-title" ? LongLine::Title : LongLine::Body;
        return writeTo(argv[4],
                       tw::bench::generateLongLineFile(where, number(argv[2]), number(argv[3])));
    }
    if (kind == "single-line" && argc == 4) {
        // The 0 only fills the count parameter, which Whole ignores.
        return writeTo(argv[3],
                       tw::bench::generateLongLineFile(LongLine::Whole, number(argv[2]), 0));
    }
    return usage();
}
