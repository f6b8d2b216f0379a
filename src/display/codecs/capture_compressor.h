#pragma once
// Lossless compression of strips of 24-bit screen-capture pixels for the upload to the server.
//
// A strip is whole rows, stride bytes apart, three bytes a pixel taken in memory order; the row above the first
// row and the pixel before the first are black. Output is a main byte stream and, behind it, the low bits of the
// pixels that were sent whole.

#include <cstdint>
#include <span>
#include <vector>

namespace ovn::gfx {

// Compresses strip (a multiple of 3 bytes) into output and answers the bytes written, or 0 when the result would
// not fit the output, in which case the caller sends the strip uncompressed. lowBits is working memory that the
// caller may keep from one strip to the next. Neither input nor output is touched outside its span.
uint32_t LzCompressCapture(std::vector<uint8_t>& lowBits, std::span<const uint8_t> strip, uint32_t stride,
                           std::span<uint8_t> output);

}  // namespace ovn::gfx
