#pragma once
// 8-bit text: every record, search term and data file is Windows-1252 bytes, held byte for
// byte in std::string. These helpers convert it to and from UTF-16 for the window and fold
// its letter case.

#include <array>
#include <string>
#include <string_view>

namespace tw {

// Converts Windows-1252 bytes to UTF-16; every byte 0x00-0xFF maps to exactly one character.
std::u16string toUtf16(std::string_view bytes);

// Converts UTF-16 to Windows-1252 bytes; a character the code page cannot hold becomes '?'.
std::string fromUtf16(std::u16string_view text);

// Converts UTF-16 to Windows-1252 bytes as fromUtf16 does, every line break character (LF,
// U+2028, U+2029) as CR LF, into `out` (its old content replaced, its capacity reused): the
// editor's text to bytes in one pass.
void fromUtf16WithCrLf(std::u16string_view text, std::string& out);

// The Windows-1252 lower-case mapping of one byte (A-Z, 0xC0-0xDE except 0xD7, and the
// letters S/OE/Z with caron or ligature and Y with diaeresis).
unsigned char lower1252(unsigned char c);

// The whole mapping as a table indexed by byte, for scans that fold every byte.
const std::array<unsigned char, 256>& lowerTable1252();

// Lower-cases 8-bit text in place with the Windows-1252 mapping.
void lowerInPlace(std::string& text);

// Returns a lower-cased copy of 8-bit text.
std::string lowered(std::string_view text);

}  // namespace tw
