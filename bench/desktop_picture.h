#pragma once
// A picture that looks like a desktop to a codec or a blitter: a flat background and taskbar, windows with title
// bars, lines of text in them, and a photograph with smooth gradients and sensor noise. Deterministic, so every run
// measures the same pixels.

#include <cstdint>
#include <vector>

namespace bench {

// Blue, green, red, unused, top row first, width x 4 bytes a row.
struct DesktopPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  uint32_t Stride() const { return width * 4; }
};

DesktopPicture MakeDesktopPicture(uint32_t width, uint32_t height);

// The same picture in other packings: 3 bytes a pixel, and 16 bits a pixel of 5-5-5 (little-endian).
std::vector<uint8_t> PackedRgb24(const DesktopPicture& picture);
std::vector<uint8_t> PackedRgb15(const DesktopPicture& picture);

}  // namespace bench
