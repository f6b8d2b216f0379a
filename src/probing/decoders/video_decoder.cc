#include "probing/decoders/video_decoder.h"

#include <algorithm>
#include <cstdio>

#include "display/sys_decode_buffer.h"
#include "probing/decoders/decode_param.h"
#include "probing/decoders/decode_tester.h"
#include "probing/decoders/decoder_caps.h"
#include "probing/decoders/probe_log.h"
#include "trace/trace.h"

namespace ovn::gfx::decoder {
namespace {

constexpr uint32_t kFixedConfigOne = 1;

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

xdecode::XdDecodeInput InputFor(xdecode::XdPicture& picture, IDecodeBuffer& buffer) {
  xdecode::XdDecodeInput input{};
  input.picture = &picture;
  input.samePicture = &picture;
  input.fixedOne = 1;
  input.buffer = &buffer;
  return input;
}

DecoderSetup SetupOf(const DecodeParam& test) {
  DecoderSetup setup;
  setup.codecType = CodecIdToCodecType(test.codec);
  setup.outputFormat = FormatIdToDecoderFormat(test.format);
  setup.width = test.width;
  setup.height = test.height;
  setup.decoderName = GetDecoderName(test.codec, test.decoderName);
  setup.software = IsSoftwareCodec(test.codec);
  return setup;
}

class PreparedStream final : public IPreparedStream {
 public:
  PreparedStream(PacketList packets, DecoderSetup setup) : packets_(std::move(packets)), setup_(std::move(setup)) {}
  size_t PacketCount() const override { return packets_.size(); }
  bool Decode() override { return VideoDecoder().DecodeStream(packets_, setup_); }

 private:
  PacketList packets_;
  DecoderSetup setup_;
};

// The tests as the probe runs them, on xdecode.
class XdecodeTester final : public IDecodeTester {
 public:
  bool DecodeSingleFrame(const DecodeParam& test) override {
    const std::shared_ptr<IDecodeBuffer> frame = VideoDecoder().DecodeSingleFrame(test.path, SetupOf(test));
    if (!frame) return false;
    bool supported = true;
    if (test.validate && !VideoDecoder::CompareBitmap(frame.get(), test.referenceBitmap)) {
      ProbeLog(ProbeLogInfo(), "%s: bitmap validation failed for %s ( %s )", "operator ()", CodecIdToString(test.codec),
               FormatIdToString(test.format));
      supported = false;
    }
    if (!test.outputBitmap.empty()) VideoDecoder::SaveBitmap(frame.get(), test.outputBitmap);
    return supported;
  }
  std::unique_ptr<IPreparedStream> ReadStream(const DecodeParam& test) override {
    PacketList packets;
    if (!VideoStreamReader::ParseStream(test.path, CodecIdToCodecType(test.codec), test.width, test.height, packets))
      return nullptr;
    return std::make_unique<PreparedStream>(std::move(packets), SetupOf(test));
  }
  int LoadQxsrSupport() override { return xdecode::LoadQxsrSupport(); }
  int FetchQxsrSupport(QxsrSupportRecord& record) override {
    uint16_t* p = record.parameters;
    return xdecode::FetchQxsrSupport(&record.supported, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &record.last);
  }
};

}  // namespace

bool ReadFileIntoBuffer(const std::string& path, std::vector<uint8_t>& bytes) {
  const std::unique_ptr<std::FILE, FileClose> file(std::fopen(HostFilePath(path).c_str(), "rb"));
  if (!file) {
    ProbeLog(ProbeLogError(), "%s: fail to open file %s", "ReadFileIntoBuffer", path.c_str());
    return false;
  }
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  if (size <= 0) {
    ProbeLog(ProbeLogError(), "%s: empty file %s", "ReadFileIntoBuffer", path.c_str());
    return false;
  }
  std::fseek(file.get(), 0, SEEK_SET);
  bytes.resize(static_cast<size_t>(size));
  return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

bool VideoDecoder::CreateDecodeContext(const DecoderSetup& setup, DecodeContext& context) {
  auto buffer = std::make_shared<SysDecodeBuffer>();
  if (!buffer->Resize(setup.width, setup.height, kPixelFormat32Bit)) return false;
  xdecode::XdConfig config{};
  config.hardware = setup.software ? 0 : 1;
  config.codecType = setup.codecType;
  config.pixelFormat = xdecode::kPixelFormatB8G8R8A8;
  config.outputFormat = setup.outputFormat;
  config.width = setup.width;
  config.height = setup.height;
  config.decoderName = setup.decoderName ? setup.decoderName->c_str() : nullptr;
  config.fixedOne = kFixedConfigOne;
  xdecode::XdHandle handle = 0;
  if (!xdecode::XdOpen(config, &handle)) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::VideoDecoder::CreateDecodeContext: XdOpen failed");
    return false;
  }
  DVQ_TRACE(DVQ_INFO, "ovn::gfx::decoder::VideoDecoder::CreateDecodeContext: decoder open, %ux%u", setup.width,
            setup.height);
  context.handle = handle;
  context.buffer = std::move(buffer);
  return true;
}

std::shared_ptr<IDecodeBuffer> VideoDecoder::DecodeSingleFrame(const std::string& path, const DecoderSetup& setup) {
  DecodeParam where;
  where.path = path;
  if (!DecodeParamFileExists(where)) {
    ProbeLog(ProbeLogError(), "%s file %s does not exist.", "ovn::gfx::decoder::VideoDecoder::DecodeSingleFrame",
             path.c_str());
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (!ReadFileIntoBuffer(path, bytes)) return nullptr;
  DecodeContext context;
  if (!CreateDecodeContext(setup, context)) return nullptr;
  xdecode::XdPicture picture{0, setup.width, setup.height};
  xdecode::XdDecodeInput input = InputFor(picture, *context.buffer);
  input.data = bytes.data();
  input.size = static_cast<uint32_t>(bytes.size());
  const bool decoded = xdecode::XdDecode(context.handle, input);
  if (!decoded) DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::VideoDecoder::DecodeSingleFrame: XdDecode failed");
  xdecode::XdClose(context.handle);
  // The library accepts a frame only when it made a picture of it.
  return decoded && context.buffer->GetInfo().description.width == setup.width ? context.buffer : nullptr;
}

bool VideoDecoder::DecodeStream(const PacketList& packets, const DecoderSetup& setup) {
  // A stream without packets shows nothing about the decoder.
  if (packets.empty()) return false;
  DecodeContext context;
  if (!CreateDecodeContext(setup, context)) return false;
  xdecode::XdPicture picture{0, setup.width, setup.height};
  xdecode::XdDecodeInput input = InputFor(picture, *context.buffer);
  bool accepted = true;
  for (const OwnedPacket& packet : packets) {
    input.data = PacketData(*packet);
    input.size = PacketSize(*packet);
    if (!xdecode::XdDecode(context.handle, input)) {
      DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::VideoDecoder::DecodeStream: XdDecode failed");
      accepted = false;
      break;
    }
  }
  xdecode::XdClose(context.handle);
  return accepted;
}

bool VideoDecoder::CopyBitmap(IDecodeBuffer* buffer, ProbeBitmap& bitmap) {
  if (!buffer || !buffer->Data()) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::VideoDecoder::CopyBitmap: no decode buffer");
    return false;
  }
  const DecodeBufferInfo info = buffer->GetInfo();
  const uint32_t width = info.description.width;
  const uint32_t height = info.description.height;
  const uint64_t rowBytes = uint64_t{width} * 4;
  // Resize leaves the format field alone: a row of four bytes a pixel is what the stride must hold.
  if (width == 0 || height == 0 || info.stride < rowBytes || uint64_t{info.stride} * height > info.capacity)
    return false;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.stride = static_cast<uint32_t>(rowBytes);
  bitmap.format = kBitmapFormat32Bit;
  bitmap.pixels.resize(rowBytes * height);
  for (uint32_t row = 0; row < height; ++row)
    std::copy_n(buffer->Data() + size_t{row} * info.stride, rowBytes, bitmap.pixels.data() + row * rowBytes);
  return true;
}

bool VideoDecoder::SaveBitmap(IDecodeBuffer* buffer, const std::string& path) {
  ProbeBitmap bitmap;
  if (path.empty() || !CopyBitmap(buffer, bitmap)) return false;
  return SaveBitmapToFile(bitmap.pixels.data(), bitmap.width, bitmap.height, path);
}

bool VideoDecoder::CompareBitmap(IDecodeBuffer* buffer, const std::string& referencePath) {
  constexpr char kWho[] = "ovn::gfx::decoder::DecodeBufferManager::CompareBitmap";
  ProbeBitmap reference, frame;
  if (referencePath.empty() || !ReadBitmapFromFile(referencePath, reference) || !CopyBitmap(buffer, frame))
    return false;
  if (reference.width != frame.width || reference.height != frame.height) {
    ProbeLog(ProbeLogError(), "%s: bitmap size does not match", kWho);
    return false;
  }
  if (reference.format != frame.format) {
    ProbeLog(ProbeLogError(), "%s: bitmap format does not match", kWho);
    return false;
  }
  for (uint32_t row = 0; row < reference.height; ++row) {
    const size_t at = size_t{row} * reference.stride;
    if (!std::equal(reference.pixels.begin() + at, reference.pixels.begin() + at + reference.stride,
                    frame.pixels.begin() + at)) {
      ProbeLog(ProbeLogError(), "%s: CompareBitmap failed, line number %d", kWho, static_cast<int>(row));
      return false;
    }
  }
  return true;
}

std::shared_ptr<IDecodeTester>& DefaultDecodeTester() {
  static std::shared_ptr<IDecodeTester> tester = std::make_shared<XdecodeTester>();
  return tester;
}

}  // namespace ovn::gfx::decoder
