#pragma once
// The decoder probe's results in the current user's registry, one key per graphics adapter, with the run state that
// keeps a test run which never ended from being repeated. Stateless: each operation opens and closes its own keys.

#include <cstdint>
#include <memory>
#include <string>

#include "probing/decoders/decode_result.h"

namespace ovn::gfx::decoder {

inline constexpr char16_t kDecoderCapsKey[] =
    u"SOFTWARE\\Orvane\\YRA Client\\Engine\\Configuration\\Advanced\\Modules\\GfxRender\\DecoderCaps";
inline constexpr char16_t kDecoderCapsRunState[] = u"DecoderCapsRunState";

class IDecoderCapsCache {
 public:
  virtual std::u16string GetKeyPath(uint32_t codec, uint32_t format) = 0;
  virtual bool SaveDecoderSupport(const DecodeResultMap& results) = 0;
  // Loads every pair that the registry holds complete into the map; always true.
  virtual bool ReadDecoderSupport(DecodeResultMap& results) = 0;
  virtual bool WriteRunState(uint8_t state) = 0;
  // 0 no run state, 1 started, 2 any other value.
  virtual uint32_t ReadRunState() = 0;

 protected:
  ~IDecoderCapsCache() = default;
};

class DecoderCapsCache final : public IDecoderCapsCache {
 public:
  std::u16string GetKeyPath(uint32_t codec, uint32_t format) override;
  bool SaveDecoderSupport(const DecodeResultMap& results) override;
  bool ReadDecoderSupport(DecodeResultMap& results) override;
  bool WriteRunState(uint8_t state) override;
  uint32_t ReadRunState() override;

  // The adapter key: the base key joined with the default adapter's description, fixed at first use.
  static const std::u16string& GetKeyRoot();
  bool ReadEntry(uint32_t codec, uint32_t format, DecodeResult& result);
  bool SaveEntry(uint32_t codec, uint32_t format, const DecodeResult& result);
};

std::unique_ptr<DecoderCapsCache> CreateDecoderCapsCache();

}  // namespace ovn::gfx::decoder
