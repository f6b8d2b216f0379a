/*
 * Holds the decoders of each surface by key and keeps two parties informed of them. The renderer
 * gets a change of +1 or -1 for each decoder that comes or goes, and the metrics get both totals,
 * counted afresh after every change. Decoders are owned here, so a pointer from Find or Insert is
 * good only until its entry is erased or replaced. Nothing here locks; the caller must.
 */
#include "display/video/decode_contexts.h"

#include <array>

#include "display/metrics.h"

namespace ovn::gfx {
namespace {

constexpr std::array<const char*, 10> kDecoderTypeNames = {
    "Unknown Decoder",  "Core AVC",   "Ffmpeg_H264", "DXVA_H264", "DXVA_H265",
    "Mac_VideoToolBox", "D3D11_H264", "D3D11_H265",  "D3D11_AV1", "D3D11_HYBRID",
};

void TellRenderer(GfxRenderer* renderer, const GfxDecoder& decoder, int32_t change) {
  if (renderer) renderer->DecoderUsage(decoder.Codec(), !IsHardwareDecoderType(decoder.Type()), change);
}

}  // namespace

const char* DecoderTypeName(uint32_t type) {
  // A type beyond the table gets the same name as type 0.
  return type < kDecoderTypeNames.size() ? kDecoderTypeNames[type] : kDecoderTypeNames[0];
}

GfxDecoder* DecodeContexts::Find(uint32_t surfaceId, const DecodeContextKey& key) const {
  const auto surface = surfaces_.find(surfaceId);
  if (surface == surfaces_.end()) return nullptr;
  const auto it = surface->second.find(key);
  return it == surface->second.end() ? nullptr : it->second.get();
}

GfxDecoder* DecodeContexts::Insert(uint32_t surfaceId, const DecodeContextKey& key, unique_gfx<GfxDecoder> decoder,
                                   GfxRenderer* renderer) {
  // The decoder must not be null, since it is asked for its codec and type. If the key is taken,
  // the former decoder is reported as gone and then destroyed by the assignment to its slot.
  TellRenderer(renderer, *decoder, +1);
  auto& slot = surfaces_[surfaceId][key];
  if (slot) TellRenderer(renderer, *slot, -1);
  slot = std::move(decoder);
  PublishCounts();
  return slot.get();
}

void DecodeContexts::Erase(uint32_t surfaceId, const DecodeContextKey& key, GfxRenderer* renderer) {
  const auto surface = surfaces_.find(surfaceId);
  if (surface != surfaces_.end()) {
    const auto it = surface->second.find(key);
    if (it != surface->second.end()) {
      // The report reads the codec and type from the decoder, so it has to come before the erase
      // that destroys it. The same order holds in EraseSurface and Clear.
      TellRenderer(renderer, *it->second, -1);
      surface->second.erase(it);
      // A surface without decoders keeps no entry in the outer map.
      if (surface->second.empty()) surfaces_.erase(surface);
    }
  }
  PublishCounts();
}

void DecodeContexts::EraseSurface(uint32_t surfaceId, GfxRenderer* renderer) {
  const auto surface = surfaces_.find(surfaceId);
  if (surface != surfaces_.end()) {
    for (const auto& [key, decoder] : surface->second) TellRenderer(renderer, *decoder, -1);
    surfaces_.erase(surface);
  }
  PublishCounts();
}

void DecodeContexts::Clear(GfxRenderer* renderer) {
  for (const auto& [id, decoders] : surfaces_)
    for (const auto& [key, decoder] : decoders) TellRenderer(renderer, *decoder, -1);
  surfaces_.clear();
  PublishCounts();
}

uint16_t DecodeContexts::HardwareCount() const {
  uint16_t count = 0;
  for (const auto& [id, decoders] : surfaces_)
    for (const auto& [key, decoder] : decoders) count += IsHardwareDecoderType(decoder->Type()) ? 1 : 0;
  return count;
}

uint16_t DecodeContexts::SoftwareCount() const {
  uint16_t count = 0;
  for (const auto& [id, decoders] : surfaces_)
    for (const auto& [key, decoder] : decoders) count += IsHardwareDecoderType(decoder->Type()) ? 0 : 1;
  return count;
}

void DecodeContexts::PublishCounts() const {
  SetDecoderCounts(SoftwareCount(), HardwareCount());
}

}  // namespace ovn::gfx
