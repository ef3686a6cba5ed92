// The record merge: any three versions of crm.txt (the input cut into base, ours and theirs at
// its first two 0x01 bytes), read as a merge reads them, merge without a crash; what one side
// alone changed is the result, the same changes on both sides are the result, no record that
// either side changed or added is lost, and nothing else is made up. The merge without a base
// keeps every record of both versions.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "store/contact_version.h"
#include "store/record_merge.h"
#include "support/record_text.h"

namespace {

using Records = std::vector<std::string>;

// The records of `bytes` read with CR LF line ends, as the merge reads a version.
Records versionOf(std::string_view bytes) {
    return tw::test::recordsOf(tw::readContactVersion(bytes, tw::LineEnds::CrLf).records);
}

Records merged(const Records& base, const Records& ours, const Records& theirs) {
    const auto ov = tw::recordViews(ours);
    const auto tv = tw::recordViews(theirs);
    return tw::mergedTexts(tw::mergeRecords(tw::recordKeys(tw::recordViews(base)), ov, tv).records,
                           ov, tv);
}

bool contains(const Records& records, const std::string& r) {
    return std::find(records.begin(), records.end(), r) != records.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (int i = 0; i < 2; ++i) {
        const std::size_t cut = rest.find('\x01');
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    parts[2] = rest;
    const Records base = versionOf(parts[0]);
    const Records ours = versionOf(parts[1]);
    const Records theirs = versionOf(parts[2]);

    TW_FUZZ_CHECK(merged(base, base, theirs) == theirs);
    TW_FUZZ_CHECK(merged(base, ours, base) == ours);
    TW_FUZZ_CHECK(merged(base, ours, ours) == ours);
    const Records both = merged(base, ours, theirs);
    for (const Records* side : {&ours, &theirs}) {
        for (const std::string& r : *side) {
            TW_FUZZ_CHECK(contains(base, r) || contains(both, r));
        }
    }
    for (const std::string& r : both) {
        TW_FUZZ_CHECK(contains(ours, r) || contains(theirs, r));
    }

    const auto ov = tw::recordViews(ours);
    const auto tv = tw::recordViews(theirs);
    const Records kept = tw::mergedTexts(tw::mergeWithoutBase(ov, tv).records, ov, tv);
    for (const Records* side : {&ours, &theirs}) {
        for (const std::string& r : *side) {
            TW_FUZZ_CHECK(contains(kept, r));
        }
    }
    return 0;
}
