#include "common/case_folding.h"

#include <unicode/uchar.h>

#include "common/cp1252.h"
#include "common/utf8.h"

namespace tw {

using namespace utf8;

namespace {

// A code point folded the Windows-1252 way: the code page's lower-case mapping for the
// characters it holds, every other character kept.
char32_t fold1252(char32_t c) {
    const int byte = windows1252Byte(c);
    return byte < 0 ? c : windows1252Char(lower1252(static_cast<unsigned char>(byte)));
}

}  // namespace

void foldCaseInto(std::string& out, std::string_view text, TextEncoding encoding) {
    out.clear();
    out.reserve(text.size());
    const bool simpleFolding = encoding != TextEncoding::Windows1252;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // ASCII folds alike in both mappings: A-Z to a-z.
        const std::size_t run = asciiRun(p, end);
        const std::size_t from = out.size();
        out.append(reinterpret_cast<const char*>(p), run);
        for (char* c = out.data() + from; c != out.data() + out.size(); ++c) {
            if (*c >= 'A' && *c <= 'Z') {
                *c = static_cast<char>(*c + ('a' - 'A'));
            }
        }
        p += run;
        if (p == end) {
            break;
        }
        const int n = sequenceAt(p, static_cast<std::size_t>(end - p));
        if (n <= 0) {
            out.push_back(static_cast<char>(*p++));
            continue;
        }
        const char32_t c = codePointOf(p, n);
        const char32_t folded =
            simpleFolding
                ? static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT))
                : fold1252(c);
        appendUtf8(out, folded);
        p += n;
    }
}

std::string foldCase(std::string_view text, TextEncoding encoding) {
    std::string out;
    foldCaseInto(out, text, encoding);
    return out;
}

}  // namespace tw
