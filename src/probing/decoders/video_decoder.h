#pragma once
// One decoder test on the decoder library: a whole file decoded as a single frame, or a packet list decoded as a
// stream. Each test uses a fresh VideoDecoder; the decode buffer it made lives as long as the decoder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/decode_buffer.h"
#include "probing/bitmap_file.h"
#include "probing/decoders/video_stream_reader.h"
#include "xdecode/xdecode.h"

namespace ovn::gfx::decoder {

struct DecodeContext {
  xdecode::XdHandle handle = 0;
  std::shared_ptr<IDecodeBuffer> buffer;
};

struct DecoderSetup {
  uint32_t codecType = 0;
  uint32_t outputFormat = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<std::string> decoderName;
  bool software = false;
};

class IDecodeBufferManager;

class VideoDecoder {
 public:
  bool CreateDecodeContext(const DecoderSetup& setup, DecodeContext& context);
  // The buffer holding the frame; empty when no frame was decoded.
  std::shared_ptr<IDecodeBuffer> DecodeSingleFrame(const std::string& path, const DecoderSetup& setup);
  // True when there were packets and the decoder accepted every one.
  bool DecodeStream(const PacketList& packets, const DecoderSetup& setup);
  // The bitmap operations of the decoder's buffer manager, for buffers it made.
  bool CopyBitmap(IDecodeBuffer* buffer, ProbeBitmap& bitmap);
  bool SaveBitmap(IDecodeBuffer* buffer, const std::string& path);
  bool CompareBitmap(IDecodeBuffer* buffer, const std::string& referencePath);

 private:
  // Made with the first decode context; it owns the device and the textures of every buffer it gave.
  std::shared_ptr<IDecodeBufferManager> manager_;
};

// Reads a whole file; false with a message when it cannot be opened or is empty.
bool ReadFileIntoBuffer(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace ovn::gfx::decoder
