#pragma once
// Conversions between the library's wide (UTF-16) texts and the narrow (UTF-8) texts of hashing, JSON and settings.

#include <cstdint>
#include <string>

std::u16string ConvertUtf8ToWide(const std::string& text);
std::string ConvertWideToUtf8(const std::u16string& text);
std::u16string TrimWhitespace(const std::u16string& text);

// Keeps the low byte of every UTF-16 unit (no code page); the copy is cut to the capacity, terminator included.
void NarrowByLowByte(char* destination, int32_t capacity, const char16_t* source);
// The same narrowing into a string, for texts that become paths or keys.
std::string NarrowByLowByte(const std::u16string& text);
// Each narrow byte becomes the UTF-16 unit of the same value.
std::u16string WidenByByte(const std::string& text);
