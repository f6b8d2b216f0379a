#pragma once
// The pixels of a surface, with what changed since the last present and a count of drawing that readback bitmaps
// compare against. Shared by the surface and its readback bitmaps, so either may outlive the other; its lock guards
// everything in it and the surface's drawing state.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "base/geometry.h"
#include "region.h"

namespace gfxrender {

struct Canvas {
  // Throws std::bad_alloc when the pixels cannot be had.
  // Nothing of a new canvas has been shown yet: its first present shows all of it.
  Canvas(uint32_t w, uint32_t h) : width(w), height(h), pixels(AllocatePixels(size_t{w} * h)), damage(Bounds()) {}

  base::Rect Bounds() const { return {0, 0, int32_t(width), int32_t(height)}; }
  uint32_t* Data() { return pixels.get(); }
  uint32_t* Row(int32_t y) { return pixels.get() + size_t(y) * width; }
  const uint32_t* Row(int32_t y) const { return pixels.get() + size_t(y) * width; }
  uint32_t StrideBytes() const { return width * 4; }
  // Drawn rectangles are kept in a list and made into the damage region when it is read: adding them to the region
  // one by one costs each command time in the number of rectangles already there, and an allocation.
  void Touched(const Region& drawn) {
    drawn.ForEachRect([this](const base::Rect& rect) { pendingDamage.push_back(rect); });
    if (pendingDamage.size() >= kPendingDamageLimit) Damage();
    ++drawCount;
  }
  void Touched(const base::Rect& drawn) {
    if (!drawn.IsEmpty()) pendingDamage.push_back(drawn);
    if (pendingDamage.size() >= kPendingDamageLimit) Damage();
    ++drawCount;
  }
  // What changed since the last present.
  Region& Damage() {
    if (!pendingDamage.empty()) {
      damage.Add(Region(pendingDamage));
      pendingDamage.clear();
    }
    return damage;
  }

  std::mutex lock;
  const uint32_t width;
  const uint32_t height;
  struct FreePixels {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  // Black from the start; zeroed pages cost nothing until they are drawn.
  static std::unique_ptr<uint32_t[], FreePixels> AllocatePixels(size_t count) {
    auto* p = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
    if (!p) throw std::bad_alloc();
    return std::unique_ptr<uint32_t[], FreePixels>(p);
  }

  std::unique_ptr<uint32_t[], FreePixels> pixels;  // 0x00RRGGBB: blue, green, red, unused in memory
  static constexpr size_t kPendingDamageLimit = 4096;
  Region damage;  // read through Damage()
  std::vector<base::Rect> pendingDamage;
  uint64_t drawCount = 0;
  // The text layer above the pixels: what presents and readbacks show, and nothing else. Each pixel is 0 where the
  // layer is empty, else its colour with its coverage in the top byte. Made on first use.
  std::vector<uint32_t> textLayer;
  // The pixel as shown: the text layer over the pixels.
  uint32_t Shown(size_t index) const {
    const uint32_t base = pixels[index];
    if (textLayer.empty() || textLayer[index] == 0) return base;
    const uint32_t top = textLayer[index];
    const uint32_t alpha = top >> 24;
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t s = (top >> shift) & 0xFF, d = (base >> shift) & 0xFF;
      result |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
    }
    return result;
  }
};

}  // namespace gfxrender
