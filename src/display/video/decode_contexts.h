#pragma once
// The video decode contexts of a display: for each surface id, its decoders by key. The display owns it and guards it
// with its own lock; the renderer is told of every decoder taken into use or given up, and the metrics record of the
// decoder counts.

#include <cstdint>
#include <map>
#include <unordered_map>

#include "display/video/decode_context_key.h"
#include "gfx/decoder.h"
#include "gfx/renderer.h"
#include "gfx/shared_gfx.h"

namespace ovn::gfx {

// The name of a decoder type in traces and telemetry.
const char* DecoderTypeName(uint32_t type);

class DecodeContexts {
 public:
  GfxDecoder* Find(uint32_t surfaceId, const DecodeContextKey& key) const;
  // Takes the decoder under the key of the surface and tells the renderer; the decoder stored is returned.
  GfxDecoder* Insert(uint32_t surfaceId, const DecodeContextKey& key, unique_gfx<GfxDecoder> decoder,
                     GfxRenderer* renderer);
  // Gives up the decoder under the key, if there is one.
  void Erase(uint32_t surfaceId, const DecodeContextKey& key, GfxRenderer* renderer);
  void EraseSurface(uint32_t surfaceId, GfxRenderer* renderer);
  void Clear(GfxRenderer* renderer);

  uint16_t HardwareCount() const;
  uint16_t SoftwareCount() const;

 private:
  void PublishCounts() const;

  std::unordered_map<uint32_t, std::map<DecodeContextKey, unique_gfx<GfxDecoder>>> surfaces_;
};

}  // namespace ovn::gfx
