#pragma once
// The Windows-1252 code page: the character each byte stands for, the byte of each character
// it holds, and its lower-case mapping.

#include <array>
#include <string>
#include <string_view>

namespace tw {

// The character a byte stands for; every byte 0x00-0xFF stands for exactly one character (the
// five unassigned bytes for the C1 control of the same value).
char16_t windows1252Char(unsigned char byte);

// The byte that stands for a character, or -1 when the code page cannot hold it.
int windows1252Byte(char32_t c);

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
