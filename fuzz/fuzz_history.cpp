// The search-term history: any searchterms.txt loaded through the real file read, then a term
// (also from the input) added through the real write and loaded again. The search box never
// lists more than five terms, the history never starts or ends with CR, LF or space, a term
// among the five shown (letter case folded as the file's encoding folds it) is not added, and
// a new term ends up first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/case_folding.h"
#include "common/text_encoding.h"
#include "common/trim.h"
#include "fuzz_support.h"
#include "search/search_history.h"
#include "store/contact_file.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"

namespace {

bool isEdge(char c) {
    return c == '\r' || c == '\n' || c == ' ';
}

void checkLoaded(const tw::ProgramState& state, const tw::test::FakeSearchBox& box) {
    TW_FUZZ_CHECK(box.items.size() >= 1 && box.items.size() <= 5);
    TW_FUZZ_CHECK(box.editText == state.searchTerm);
    TW_FUZZ_CHECK(box.items.front() == state.searchTerm);
    TW_FUZZ_CHECK(state.history.empty() ||
                  (!isEdge(state.history.front()) && !isEdge(state.history.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input: the file's bytes, then after the last 0xFF byte the term to add.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = all.rfind('\xff');
    const std::string_view file = cut == std::string_view::npos ? all : all.substr(0, cut);
    // A term comes from the search box, so it is always well-formed text.
    const std::string term =
        tw::decodeFileText(cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1))
            .text;

    const auto& dir = tw::fuzz::workFolder();
    tw::fuzz::putFile(dir / "searchterms.txt", data, file.size());
    tw::test::CoreHarness h(dir);
    tw::test::FakeSearchBox box;
    tw::LOADCOMB(h.state, h.ctx, box);
    checkLoaded(h.state, box);
    TW_FUZZ_CHECK(h.errorReport.reports.empty());

    h.state.searchTerm = term;
    const std::string before = h.state.history;
    const tw::TextEncoding encodingBefore = h.state.historyFileEncoding;
    bool shown = false;
    for (const std::string& item : box.items) {
        shown = shown || tw::foldCase(item, h.state.historyFileEncoding) ==
                             tw::foldCase(term, h.state.historyFileEncoding);
    }
    tw::ADDSEARC(h.state, h.ctx, box);
    TW_FUZZ_CHECK(h.errorReport.reports.empty());
    if (shown) {
        TW_FUZZ_CHECK(h.state.history == before);  // a term among the five shown is not added
    } else {
        checkLoaded(h.state, box);
        std::string trimmed = term;
        tw::trimInPlace(trimmed, "\r\n ");
        // A file without a byte-order mark that now starts with U+FEFF reads as one with the
        // mark, so a new first term loses that character (and what the trim then takes) on the
        // reload; a file that had the mark is written with it, and the term's U+FEFF stays.
        if (encodingBefore != tw::TextEncoding::Utf8WithBom &&
            trimmed.rfind(tw::kUtf8Bom, 0) == 0) {
            trimmed.erase(0, tw::kUtf8Bom.size());
            tw::trimInPlace(trimmed, "\r\n ");
        }
        TW_FUZZ_CHECK(h.state.history.rfind(trimmed, 0) == 0);
    }
    return 0;
}
