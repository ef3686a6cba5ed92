#include "common/text_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/cp1252.h"
#include "common/parallel.h"
#include "common/utf8.h"

namespace tw {

using namespace utf8;

namespace {

#if defined(__SSE2__)
// The bits (bit k for byte k) of the sixteen bytes in `v` that lie in [low, high].
unsigned bytesWithin(__m128i v, unsigned char low, unsigned char high) {
    // Moved so that `low` becomes the least signed byte: then those in the range are the ones
    // not above where `high` went.
    const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low)));
    const __m128i top = _mm_set1_epi8(static_cast<char>(high - low - 0x80));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(moved, top))) & 0xFFFFu;
}

// The bytes of the sixteen in `v` (which begin at a character's start) that are neither ASCII
// nor part of a two-byte character whose lead byte `leads` marks (the continuation byte after
// each such lead is taken to fit it); a marked lead at the last byte has its character cut off
// and counts among them. Where the lowest begins, a character begins.
unsigned outsideTwoByteCharacters(__m128i v, unsigned leads) {
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    const unsigned whole = leads & 0x7FFFu;
    return high & ~(whole | (whole << 1));
}

// The bytes of the sixteen at `p` outside ASCII and well-formed two-byte characters (U+0080 to
// U+07FF, most text beyond ASCII), as outsideTwoByteCharacters gives them.
unsigned outsideWellFormedTwoByte(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return outsideTwoByteCharacters(v,
                                    bytesWithin(v, 0xC2, 0xDF) & (bytesWithin(v, 0x80, 0xBF) >> 1));
}
#endif

// Validates [p, end): the offset of a well-formed start cut off at the end, or `end - p` when
// everything is complete; sets `bad` at the first malformed byte.
std::size_t validatePrefix(const unsigned char* p, const unsigned char* end, bool& bad) {
    const unsigned char* const start = p;
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen bytes at a time up to the next character of three bytes or more (the next
        // place does not wait for the bytes when all sixteen are so: the common case).
        if (end - p >= 16) {
            const unsigned outside = outsideWellFormedTwoByte(p);
            if (outside == 0) {
                p += 16;
                continue;
            }
            p += std::countr_zero(outside);
        }
#endif
        p += asciiRun(p, end);
        if (p == end) {
            break;
        }
        if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            p += 2;  // the common two-byte character
            continue;
        }
        const int n = sequenceAt(p, static_cast<std::size_t>(end - p));
        if (n == 0) {
            bad = true;
            return static_cast<std::size_t>(p - start);
        }
        if (n < 0) {
            return static_cast<std::size_t>(p - start);
        }
        p += n;
    }
    return static_cast<std::size_t>(p - start);
}

bool isValidUtf8Alone(std::string_view bytes) {
    bool bad = false;
    const std::size_t done = validatePrefix(bytesOf(bytes), bytesOf(bytes) + bytes.size(), bad);
    return !bad && done == bytes.size();
}

// Bytes per part of a large text checked on a thread of its own, and the most parts.
constexpr std::size_t kPartBytes = std::size_t{4} << 20;
constexpr std::size_t kMostParts = 8;

// True when `check` holds for all of `text`, cut into parts checked at once: each part begins
// at the first byte at or after one of `cuts` that is no continuation byte. In well-formed
// UTF-8 that is where a character begins, so the whole passes exactly when every part does;
// in bytes that are not, a part's first bytes are no continuation of the part before either.
template <typename Check>
bool holdsInPartsAt(std::string_view text, std::span<const std::size_t> cuts, const Check& check) {
    const std::vector<std::size_t> starts = partStarts(text.size(), cuts, [text](std::size_t at) {
        return isContinuation(static_cast<unsigned char>(text[at]));
    });
    const std::size_t parts = starts.size() - 1;
    std::vector<char> held(parts);
    runInParallel(parts, [&](std::size_t p) {
        held[p] = check(text.substr(starts[p], starts[p + 1] - starts[p]));
    });
    return std::all_of(held.begin(), held.end(), [](char h) { return h != 0; });
}

// holdsInPartsAt with a large text (a whole file's) cut into parts of about the same size.
template <typename Check>
bool holdsInParts(std::string_view text, const Check& check) {
    const std::size_t parts = threadsFor(text.size(), kPartBytes, kMostParts);
    if (parts <= 1) {
        return check(text);
    }
    return holdsInPartsAt(text, evenCuts(text.size(), parts), check);
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    return holdsInParts(bytes, isValidUtf8Alone);
}

bool isValidUtf8InParts(std::string_view bytes, std::span<const std::size_t> cuts) {
    return holdsInPartsAt(bytes, cuts, isValidUtf8Alone);
}

void Utf8Validator::feed(std::string_view bytes) {
    if (!valid_ || bytes.empty()) {
        return;
    }
    if (pendingSize_ > 0) {
        // Complete the sequence the last piece ended inside of.
        const std::size_t need = leadRule(static_cast<unsigned char>(pending_[0])).length;
        while (pendingSize_ < need && !bytes.empty()) {
            pending_[pendingSize_++] = bytes.front();
            bytes.remove_prefix(1);
        }
        const int n = sequenceAt(reinterpret_cast<const unsigned char*>(pending_), pendingSize_);
        if (n == 0) {
            valid_ = false;
            return;
        }
        if (n < 0) {
            return;  // still cut off: the piece was shorter than the sequence
        }
        pendingSize_ = 0;
    }
    bool bad = false;
    const std::size_t done = validatePrefix(bytesOf(bytes), bytesOf(bytes) + bytes.size(), bad);
    if (bad) {
        valid_ = false;
        return;
    }
    pendingSize_ = bytes.size() - done;
    std::memcpy(pending_, bytes.data() + done, pendingSize_);
}

void Utf8Validator::feedInParts(std::string_view bytes) {
    // The continuation bytes first, which may end the last piece's sequence, and the bytes from
    // the last character start on, which may be cut off: those as feed() checks them. Between
    // them lie whole characters, when they are UTF-8, which isValidUtf8 checks in parts.
    std::size_t head = 0;
    while (head < bytes.size() && head < 4 &&
           isContinuation(static_cast<unsigned char>(bytes[head]))) {
        ++head;
    }
    feed(bytes.substr(0, head));
    if (!valid_ || pendingSize_ > 0) {
        feed(bytes.substr(head));  // a sequence broken off: that shows at the next byte
        return;
    }
    std::size_t tail = bytes.size();
    while (tail > head && bytes.size() - tail < 4 &&
           isContinuation(static_cast<unsigned char>(bytes[tail - 1]))) {
        --tail;
    }
    if (tail > head) {
        --tail;  // the last character's first byte
    }
    if (!isValidUtf8(bytes.substr(head, tail - head))) {
        valid_ = false;
        return;
    }
    feed(bytes.substr(tail));
}

TextEncoding detectEncoding(std::string_view bytes) {
    if (!isValidUtf8(bytes)) {
        return TextEncoding::Windows1252;
    }
    return bytes.starts_with(kUtf8Bom) ? TextEncoding::Utf8WithBom : TextEncoding::Utf8;
}

namespace {

// True when a CR LF lies in [p, end). A large range is searched in parts at once, the last CR
// of each looking at the byte after it in the next.
bool holdsCrLf(const char* p, const char* end) {
    const auto size = static_cast<std::size_t>(end - p);
    auto search = [&](std::size_t from, std::size_t to) {
        const char* q = p + from;
        const char* const stop = p + to;
        while (q < stop) {
            const void* cr = std::memchr(q, '\r', static_cast<std::size_t>(stop - q));
            if (cr == nullptr) {
                return false;
            }
            const char* at = static_cast<const char*>(cr);
            if (at + 1 < end && at[1] == '\n') {
                return true;
            }
            q = at + 1;
        }
        return false;
    };
    const std::size_t parts = threadsFor(size, kPartBytes, kMostParts);
    if (parts <= 1) {
        return search(0, size);
    }
    std::vector<char> found(parts);
    runInParallel(parts, [&](std::size_t k) {
        found[k] = search(size / parts * k, k + 1 == parts ? size : size / parts * (k + 1));
    });
    return std::any_of(found.begin(), found.end(), [](char f) { return f != 0; });
}

}  // namespace

void LineEndScanner::feed(std::string_view bytes) {
    if (crLf_ || bytes.empty()) {
        return;  // one CR LF decides: the file keeps CR LF
    }
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (endsWithCr_ && *p == '\n') {
        crLf_ = true;  // a CR LF split between two pieces
        return;
    }
    if (!loneLf_) {
        // The first LF decides between the two kinds, unless a CR LF comes after a lone LF.
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (lf == nullptr) {
            endsWithCr_ = end[-1] == '\r';
            return;
        }
        const char* at = static_cast<const char*>(lf);
        if (at > p && at[-1] == '\r') {
            crLf_ = true;
            return;
        }
        loneLf_ = true;
        p = at + 1;
    }
    // LF breaks so far: only a CR followed by an LF still changes that, and CRs are rare there.
    if (holdsCrLf(p, end)) {
        crLf_ = true;
        return;
    }
    endsWithCr_ = end[-1] == '\r';
}

LineEnds detectLineEnds(std::string_view bytes) {
    LineEndScanner scanner;
    scanner.feed(bytes);
    return scanner.lineEnds();
}

DecodedText decodeFileText(std::string_view bytes) {
    DecodedText decoded;
    decoded.encoding = detectEncoding(bytes);
    switch (decoded.encoding) {
        case TextEncoding::Utf8:
            decoded.text.assign(bytes);
            break;
        case TextEncoding::Utf8WithBom:
            decoded.text.assign(bytes.substr(kUtf8Bom.size()));
            break;
        case TextEncoding::Windows1252:
            decoded.text = windows1252ToUtf8(bytes);
            break;
    }
    return decoded;
}

std::optional<std::string> encodeFileText(std::string_view text, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return std::string(text);
        case TextEncoding::Utf8WithBom: {
            std::string out;
            out.reserve(kUtf8Bom.size() + text.size());
            out.append(kUtf8Bom).append(text);
            return out;
        }
        case TextEncoding::Windows1252:
            return utf8ToWindows1252(text);
    }
    return std::nullopt;
}

namespace {

// The UTF-8 form of every Windows-1252 byte 0x80-0xFF: two or three bytes.
struct HighByteUtf8 {
    char bytes[3];
    unsigned char length;
};

const std::array<HighByteUtf8, 128>& highByteUtf8() {
    static const std::array<HighByteUtf8, 128> table = [] {
        std::array<HighByteUtf8, 128> t{};
        std::string s;
        for (unsigned b = 0x80; b < 0x100; ++b) {
            s.clear();
            appendUtf8(s, windows1252Char(static_cast<unsigned char>(b)));
            HighByteUtf8& e = t[b - 0x80];
            e.length = static_cast<unsigned char>(s.size());
            std::memcpy(e.bytes, s.data(), s.size());
        }
        return t;
    }();
    return table;
}

}  // namespace

void windows1252ToUtf8Into(std::string& out, std::string_view bytes) {
    out.clear();
    appendWindows1252AsUtf8(out, bytes);
}

void appendWindows1252AsUtf8(std::string& out, std::string_view bytes) {
    const unsigned char* const begin = bytesOf(bytes);
    const unsigned char* const end = begin + bytes.size();
    const std::array<HighByteUtf8, 128>& high = highByteUtf8();
    // Room for three bytes per high byte (counted sixteen bytes at a time), then one pass that
    // writes by pointer and cuts to length.
    const std::size_t at = out.size();
    out.resize(at + bytes.size() + 2 * highByteCount(begin, end));
    char* o = out.data() + at;
    const unsigned char* p = begin;
    while (p < end) {
        const std::size_t run = asciiRun(p, end);
        std::memcpy(o, p, run);
        o += run;
        p += run;
        while (p < end && *p >= 0x80) {
            const HighByteUtf8& e = high[*p - 0x80];
            o[0] = e.bytes[0];
            o[1] = e.bytes[1];
            o[2] = e.bytes[2];
            o += e.length;
            ++p;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

namespace {

// Bytes per thread below which converting in parallel gains nothing.
constexpr std::size_t kParallelConversionBytes = std::size_t{4} << 20;

// Converts `bytes` in pieces on `pieces` threads into the room `claim(length)` gives for the
// whole UTF-8 form: each piece's length first, so every piece is written at its own place at
// once (and the room's fresh pages are touched by the threads that write them).
template <typename Claim>
void convertWindows1252InPieces(std::string_view bytes, std::size_t pieces, Claim claim) {
    const std::array<HighByteUtf8, 128>& high = highByteUtf8();
    auto pieceOf = [&](std::size_t p) {
        const std::size_t from = bytes.size() * p / pieces;
        return bytes.substr(from, bytes.size() * (p + 1) / pieces - from);
    };
    std::vector<std::size_t> starts(pieces + 1, 0);
    runInParallel(pieces, [&](std::size_t p) {
        const std::string_view piece = pieceOf(p);
        const unsigned char* q = bytesOf(piece);
        const unsigned char* const end = q + piece.size();
        std::size_t length = piece.size();
        while (q < end) {
            q += asciiRun(q, end);
            for (; q < end && *q >= 0x80; ++q) {
                length += high[*q - 0x80].length - 1;
            }
        }
        starts[p + 1] = length;
    });
    for (std::size_t p = 0; p < pieces; ++p) {
        starts[p + 1] += starts[p];
    }
    char* const room = claim(starts[pieces]);
    runInParallel(pieces, [&](std::size_t p) {
        const std::string_view piece = pieceOf(p);
        const unsigned char* q = bytesOf(piece);
        const unsigned char* const end = q + piece.size();
        char* o = room + starts[p];
        while (q < end) {
            const std::size_t run = asciiRun(q, end);
            std::memcpy(o, q, run);
            o += run;
            q += run;
            for (; q < end && *q >= 0x80; ++q) {
                // Exactly the character's bytes: the next piece's place begins right after.
                const HighByteUtf8& e = high[*q - 0x80];
                for (int k = 0; k < e.length; ++k) {
                    *o++ = e.bytes[k];
                }
            }
        }
    });
}

}  // namespace

void appendWindows1252AsUtf8InParallel(GrowableBytes& out, std::string_view bytes) {
    const std::size_t pieces = threadsFor(bytes.size(), kParallelConversionBytes, 8);
    convertWindows1252InPieces(bytes, pieces,
                               [&out](std::size_t length) { return out.extend(length); });
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    windows1252ToUtf8Into(out, bytes);
    return out;
}

void windows1252ToUtf8InPlace(std::string& text) {
    if (isAscii(text)) {
        return;
    }
    std::string converted;
    windows1252ToUtf8Into(converted, text);
    text = std::move(converted);
}

namespace {

// The Windows-1252 byte of the character whose UTF-8 sequence starts at `p` (its length goes
// to `n`), or -1 when the bytes are no text or the code page lacks the character. The letters
// of U+00A0-U+00FF, which make up most text beyond ASCII, are the same bytes and are taken
// straight from their two-byte sequences.
int windows1252At(const unsigned char* p, const unsigned char* end, int& n) {
    if (end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        if (p[0] == 0xC3) {
            n = 2;
            return 0xC0 | (p[1] & 0x3F);
        }
        if (p[0] == 0xC2 && p[1] >= 0xA0) {
            n = 2;
            return p[1];
        }
    }
    n = sequenceAt(p, static_cast<std::size_t>(end - p));
    return n <= 0 ? -1 : windows1252Byte(codePointOf(p, n));
}

}  // namespace

Windows1252Written writeUtf8AsWindows1252(std::string_view text, char* out) {
    const unsigned char* p = bytesOf(text);
    const unsigned char* const end = p + text.size();
    char* o = out;
    for (;;) {
#if defined(__SSE2__)
        // Sixteen bytes at a time, stored whole and kept up to the first high byte: `o` never
        // runs ahead of `p`, so the room for the rest of the text covers the sixteen.
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (mask != 0) {
                const int ascii = std::countr_zero(mask);
                p += ascii;
                o += ascii;
                break;
            }
            p += 16;
            o += 16;
        }
#endif
        while (p < end && *p < 0x80) {
            *o++ = static_cast<char>(*p++);
        }
        if (p == end) {
            return {o, true};
        }
        // The characters beyond ASCII that follow, one byte each.
        do {
            int n = 0;
            const int byte = windows1252At(p, end, n);
            if (byte < 0) {
                return {o, false};  // not text, or a character the code page does not hold
            }
            *o++ = static_cast<char>(byte);
            p += n;
        } while (p < end && *p >= 0x80);
    }
}

bool appendUtf8AsWindows1252(std::string& out, std::string_view text) {
    // Never more bytes than the UTF-8 has: room for all of it, written by pointer, then cut.
    const std::size_t at = out.size();
    out.resize(at + text.size());
    const Windows1252Written written = writeUtf8AsWindows1252(text, out.data() + at);
    out.resize(static_cast<std::size_t>(written.end - out.data()));
    return written.fits;
}

std::optional<std::string> utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (!appendUtf8AsWindows1252(out, text)) {
        return std::nullopt;
    }
    return out;
}

namespace {

#if defined(__SSE2__)
// The bytes of the sixteen at `p` outside ASCII and the characters U+00A0-U+00FF (which the
// code page holds as they are), as outsideTwoByteCharacters gives them.
unsigned outsideLatin1(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // C3 with any continuation byte; C2 with A0-BF only (C2 80-9F are the C1 controls, of
    // which five have bytes, found the slower way).
    const unsigned c3 = bytesWithin(v, 0xC3, 0xC3) & (bytesWithin(v, 0x80, 0xBF) >> 1);
    const unsigned c2 = bytesWithin(v, 0xC2, 0xC2) & (bytesWithin(v, 0xA0, 0xBF) >> 1);
    return outsideTwoByteCharacters(v, c2 | c3);
}
#endif

bool fitsWindows1252Alone(std::string_view text) {
    const unsigned char* p = bytesOf(text);
    const unsigned char* const end = p + text.size();
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen bytes at a time up to the next character beyond U+00FF.
        if (end - p >= 16) {
            const unsigned outside = outsideLatin1(p);
            if (outside == 0) {
                p += 16;
                continue;
            }
            p += std::countr_zero(outside);
        }
#endif
        p += asciiRun(p, end);
        if (p == end) {
            break;
        }
        int n = 0;
        if (windows1252At(p, end, n) < 0) {
            return false;
        }
        p += n;
    }
    return true;
}

}  // namespace

bool fitsWindows1252(std::string_view text) {
    return holdsInParts(text, fitsWindows1252Alone);
}

bool fitsWindows1252InParts(std::string_view text, std::span<const std::size_t> cuts) {
    return holdsInPartsAt(text, cuts, fitsWindows1252Alone);
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');  // never more units than bytes
    char16_t* o = out.data();
    const unsigned char* p = bytesOf(text);
    const unsigned char* const end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        const int n = sequenceAt(p, static_cast<std::size_t>(end - p));
        if (n <= 0) {
            *o++ = static_cast<char16_t>(kReplacement);
            ++p;
            continue;
        }
        const char32_t c = codePointOf(p, n);
        if (c >= 0x10000) {
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(c);
        }
        p += n;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

namespace {

bool isLineBreak(char16_t u) {
    return u == u'\n' || u == 0x2028 || u == 0x2029;
}

// What becomes of the line break characters (LF, U+2028, U+2029) on the way to UTF-8.
enum class Breaks {
    Kept,  // each stays the character it is
    CrLf,  // each becomes CR LF
    Lf,    // each becomes LF
};

// No more bytes than this for `text` (three for every unit from U+0800, surrogates included;
// two for every other unit above U+007F and, for CR LF breaks, for LF).
std::size_t utf8Bound(std::u16string_view text, Breaks breaks) {
    const bool crLf = breaks == Breaks::CrLf;
    std::size_t extra = 0;
    for (const char16_t u : text) {
        extra += static_cast<std::size_t>(u >= 0x80) + static_cast<std::size_t>(u >= 0x800) +
                 static_cast<std::size_t>(crLf && u == u'\n');
    }
    return text.size() + extra;
}

// Writes the UTF-8 of `text` from `dst` on, each line break character as `breaks` says; returns
// the end. `dst` has room for utf8Bound(text, breaks) bytes.
char* encodeUtf8Into(std::u16string_view text, char* dst, Breaks breaks) {
    const bool crLf = breaks == Breaks::CrLf;
    std::size_t i = 0;
    while (i < text.size()) {
#if defined(__SSE2__)
        // Eight ASCII characters that need no change at a time: the bulk of every text.
        const __m128i lf = _mm_set1_epi16(static_cast<short>(crLf ? u'\n' : 0x7FFF));
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        while (i + 8 <= text.size()) {
            const __m128i units =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i plain = _mm_andnot_si128(
                _mm_cmpeq_epi16(units, lf), _mm_cmpeq_epi16(_mm_and_si128(units, high), zero));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(units, zero));
            if (mask == 0xFFFF) {
                dst += 8;
                i += 8;
                continue;
            }
            // The plain characters before the first special one are already stored.
            const auto run = static_cast<std::size_t>(std::countr_one(mask)) / 2;
            dst += run;
            i += run;
            break;
        }
        if (i >= text.size()) {
            break;
        }
#endif
        const char16_t u = text[i++];
        char32_t c = u;
        if (u < 0x80 && !(crLf && u == u'\n')) {
            *dst++ = static_cast<char>(u);
            continue;
        }
        if (breaks != Breaks::Kept && isLineBreak(u)) {
            if (crLf) {
                *dst++ = '\r';
            }
            *dst++ = '\n';
            continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
                c = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i] - 0xDC00);
                ++i;
            } else {
                c = kReplacement;  // an unpaired surrogate is no character
            }
        }
        dst = putUtf8(dst, c);
    }
    return dst;
}

void encodeUtf8(std::u16string_view text, std::string& out, Breaks breaks) {
    out.resize(utf8Bound(text, breaks));
    char* const end = encodeUtf8Into(text, out.data(), breaks);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    encodeUtf8(text, out, Breaks::Kept);
    return out;
}

void utf16ToUtf8WithLineEnds(std::u16string_view text, std::string& out, LineEnds ends) {
    encodeUtf8(text, out, ends == LineEnds::Lf ? Breaks::Lf : Breaks::CrLf);
}

std::size_t utf8CutPoint(std::string_view text, std::size_t maxBytes) {
    if (maxBytes >= text.size()) {
        return text.size();
    }
    // Step back over continuation bytes to the start of the character the cut falls in.
    std::size_t cut = maxBytes;
    while (cut > 0 && isContinuation(static_cast<unsigned char>(text[cut]))) {
        --cut;
    }
    return cut;
}

std::size_t utf16CutPoint(std::u16string_view text, std::size_t maxUnits) {
    if (maxUnits >= text.size()) {
        return text.size();
    }
    const char16_t last = maxUnits > 0 ? text[maxUnits - 1] : 0;
    const char16_t next = text[maxUnits];
    const bool splitsPair = last >= 0xD800 && last <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF;
    return splitsPair ? maxUnits - 1 : maxUnits;
}

std::size_t utf8PrefixForUtf16Units(std::string_view text, std::size_t maxUnits) {
    const unsigned char* const start = bytesOf(text);
    const unsigned char* p = start;
    const unsigned char* const end = p + text.size();
    std::size_t units = 0;
    while (p < end) {
        const int n = *p < 0x80 ? 1 : sequenceAt(p, static_cast<std::size_t>(end - p));
        const int length = n > 0 ? n : 1;  // a stray byte counts as one unit, as it converts
        const std::size_t take = length == 4 ? 2 : 1;
        if (units + take > maxUnits) {
            break;
        }
        units += take;
        p += length;
    }
    return static_cast<std::size_t>(p - start);
}

}  // namespace tw
