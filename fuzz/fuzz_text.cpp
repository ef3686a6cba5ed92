// The text conversions: every byte string converts to UTF-16 and back unchanged (Windows-1252,
// one character per byte); lower-casing in place, by copy and by table agree and never change
// the length; UTF-16 that Windows-1252 cannot hold converts without overrunning anything.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp1252.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = tw::toUtf16(bytes);
    TW_FUZZ_CHECK(wide.size() == bytes.size());
    TW_FUZZ_CHECK(tw::fromUtf16(wide) == bytes);

    std::string lower(bytes);
    tw::lowerInPlace(lower);
    TW_FUZZ_CHECK(lower == tw::lowered(bytes));
    TW_FUZZ_CHECK(lower.size() == bytes.size());
    const auto& table = tw::lowerTable1252();
    for (std::size_t i = 0; i < size; ++i) {
        TW_FUZZ_CHECK(static_cast<unsigned char>(lower[i]) == table[data[i]]);
        TW_FUZZ_CHECK(table[data[i]] == tw::lower1252(data[i]));
    }
    TW_FUZZ_CHECK(tw::lowered(lower) == lower);  // folding twice changes nothing more

    // The same bytes read as UTF-16 code units (any, surrogates alone included).
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    const std::string narrow = tw::fromUtf16(units);
    TW_FUZZ_CHECK(tw::fromUtf16(tw::toUtf16(narrow)) == narrow);
    return 0;
}
