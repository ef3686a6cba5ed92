// The text conversions: any file's bytes decode to well-formed UTF-8 and encode back to the
// same bytes in the encoding they were found in (UTF-8, UTF-8 with its mark, Windows-1252);
// the UTF-8 check and the line ends give the same answer whole and in pieces; Windows-1252 to
// UTF-8 and back, in its three forms, is the identity; UTF-16 (lone surrogates included)
// converts to well-formed UTF-8 with either line ends; cut points stay on character boundaries;
// the case foldings keep text well-formed and folding twice changes nothing more; the
// Windows-1252 lower-case paths agree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/case_folding.h"
#include "common/cp1252.h"
#include "common/text_encoding.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // A file's bytes, decoded and encoded again.
    const tw::DecodedText decoded = tw::decodeFileText(bytes);
    TW_FUZZ_CHECK(tw::isValidUtf8(decoded.text));
    TW_FUZZ_CHECK(decoded.encoding == tw::detectEncoding(bytes));
    const auto encoded = tw::encodeFileText(decoded.text, decoded.encoding);
    TW_FUZZ_CHECK(encoded.has_value() && *encoded == bytes);

    // The UTF-8 check and the line ends in pieces of sizes taken from the input.
    tw::Utf8Validator pieces;
    tw::LineEndScanner lineEndPieces;
    std::size_t at = 0;
    std::size_t step = size > 0 ? data[0] % 5 + 1 : 1;
    while (at < size) {
        const std::size_t n = std::min(step, size - at);
        pieces.feed(bytes.substr(at, n));
        lineEndPieces.feed(bytes.substr(at, n));
        at += n;
        step = step % 4 + 1;
    }
    TW_FUZZ_CHECK(pieces.valid() == tw::isValidUtf8(bytes));
    // LF line ends exactly when an LF stands without a CR before it and no CR LF is there.
    bool loneLf = false;
    for (std::size_t i = 0; i < size; ++i) {
        loneLf = loneLf || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'));
    }
    const bool lf = loneLf && bytes.find("\r\n") == std::string_view::npos;
    TW_FUZZ_CHECK(tw::detectLineEnds(bytes) == (lf ? tw::LineEnds::Lf : tw::LineEnds::CrLf));
    TW_FUZZ_CHECK(lineEndPieces.lineEnds() == tw::detectLineEnds(bytes));

    // Windows-1252 to UTF-8, three ways, and back.
    const std::string utf8 = tw::windows1252ToUtf8(bytes);
    std::string inPlace(bytes);
    tw::windows1252ToUtf8InPlace(inPlace);
    std::string into = "old storage";
    tw::windows1252ToUtf8Into(into, bytes);
    TW_FUZZ_CHECK(inPlace == utf8 && into == utf8);
    TW_FUZZ_CHECK(tw::isValidUtf8(utf8) && tw::fitsWindows1252(utf8));
    const auto back = tw::utf8ToWindows1252(utf8);
    TW_FUZZ_CHECK(back.has_value() && *back == bytes);

    // UTF-8 to UTF-16 and back; any UTF-16 to well-formed UTF-8.
    TW_FUZZ_CHECK(tw::utf16ToUtf8(tw::utf8ToUtf16(decoded.text)) == decoded.text);
    TW_FUZZ_CHECK(tw::isValidUtf8(tw::utf16ToUtf8(tw::utf8ToUtf16(bytes))));
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    const std::string fromUnits = tw::utf16ToUtf8(units);
    TW_FUZZ_CHECK(tw::isValidUtf8(fromUnits));
    std::string withCrLf = "old storage";
    tw::utf16ToUtf8WithLineEnds(units, withCrLf, tw::LineEnds::CrLf);
    TW_FUZZ_CHECK(tw::isValidUtf8(withCrLf));
    std::string withLf = "old storage";
    tw::utf16ToUtf8WithLineEnds(units, withLf, tw::LineEnds::Lf);
    TW_FUZZ_CHECK(tw::isValidUtf8(withLf));
    // Each line break character is one byte shorter as LF than as CR LF, and nothing else differs
    // in length.
    std::size_t breaks = 0;
    for (const char16_t u : units) {
        breaks += static_cast<std::size_t>(u == u'\n' || u == 0x2028 || u == 0x2029);
    }
    TW_FUZZ_CHECK(withCrLf.size() == withLf.size() + breaks);

    // Cut points.
    const std::size_t limit = size > 0 ? data[size - 1] : 0;
    const std::size_t cut = tw::utf8CutPoint(decoded.text, limit);
    TW_FUZZ_CHECK(cut <= limit && cut <= decoded.text.size());
    TW_FUZZ_CHECK(tw::isValidUtf8(std::string_view(decoded.text).substr(0, cut)));
    const std::size_t unitCut = tw::utf16CutPoint(units, limit);
    TW_FUZZ_CHECK(unitCut <= limit && unitCut <= units.size());
    const std::size_t prefix = tw::utf8PrefixForUtf16Units(decoded.text, limit);
    TW_FUZZ_CHECK(prefix <= decoded.text.size());
    TW_FUZZ_CHECK(tw::utf8ToUtf16(std::string_view(decoded.text).substr(0, prefix)).size() <=
                  limit);

    // Case folding of in-memory text.
    for (const tw::TextEncoding e : {tw::TextEncoding::Utf8, tw::TextEncoding::Windows1252}) {
        const std::string folded = tw::foldCase(decoded.text, e);
        TW_FUZZ_CHECK(tw::isValidUtf8(folded));
        TW_FUZZ_CHECK(tw::foldCase(folded, e) == folded);
        std::string reused = "old storage";
        tw::foldCaseInto(reused, decoded.text, e);
        TW_FUZZ_CHECK(reused == folded);
    }

    // The Windows-1252 lower-case mapping of bytes.
    std::string lower(bytes);
    tw::lowerInPlace(lower);
    TW_FUZZ_CHECK(lower == tw::lowered(bytes));
    const auto& table = tw::lowerTable1252();
    for (std::size_t i = 0; i < size; ++i) {
        TW_FUZZ_CHECK(static_cast<unsigned char>(lower[i]) == table[data[i]]);
        TW_FUZZ_CHECK(table[data[i]] == tw::lower1252(data[i]));
    }
    TW_FUZZ_CHECK(tw::lowered(lower) == lower);
    return 0;
}
