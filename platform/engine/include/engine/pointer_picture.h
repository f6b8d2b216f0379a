#pragma once
// The pointer as a session window shows it: planes of a pointer image composed into pixels with straight alpha.

#include <cstdint>
#include <vector>

#include "engine/helper_libraries.h"

namespace engine {

struct PointerPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t hotSpotX = 0;
  uint32_t hotSpotY = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first; empty when the planes cannot be shown
  // As the driver asked for the image: the scale of the monitor that shows it, and whether monitors differ.
  uint32_t scalePercent = 100;
  bool perMonitor = false;
};

// A monochrome pointer is an AND plane (first) over an XOR plane (second): AND 1 with XOR 0 is transparent, XOR 1
// is white, the rest black. A colour pointer is a 24- or 32-bit plane and a one-bit mask: a 32-bit plane whose
// fourth bytes are not all 0 carries its alpha, otherwise mask bits of 1 are transparent.
PointerPicture ComposePointer(uint32_t hotSpotX, uint32_t hotSpotY, bool monochrome, const void* firstData,
                              const PointerBitmapDescriptor& first, const void* secondData,
                              const PointerBitmapDescriptor& second);

}  // namespace engine
