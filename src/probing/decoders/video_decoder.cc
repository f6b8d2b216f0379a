#include "probing/decoders/video_decoder.h"

#include <algorithm>
#include <cstdio>

#include "probing/decoders/decode_buffer_manager.h"
#include "probing/decoders/decode_param.h"
#include "probing/decoders/decode_tester.h"
#include "probing/decoders/decoder_caps.h"
#include "probing/decoders/probe_log.h"
#include "trace/trace.h"

namespace ovn::gfx::decoder {
namespace {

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

class DecodedFrame final : public IDecodedFrame {
 public:
  DecodedFrame(VideoDecoder decoder, std::shared_ptr<IDecodeBuffer> frame)
      : decoder_(std::move(decoder)), frame_(std::move(frame)) {}
  bool CompareBitmap(const std::string& referencePath) override {
    return decoder_.CompareBitmap(frame_.get(), referencePath);
  }
  bool SaveBitmap(const std::string& path) override { return decoder_.SaveBitmap(frame_.get(), path); }

 private:
  VideoDecoder decoder_;  // its buffer manager owns the frame's texture
  std::shared_ptr<IDecodeBuffer> frame_;
};

// The tests as the probe runs them, on xdecode.
class XdecodeTester final : public IDecodeTester {
 public:
  std::unique_ptr<IDecodedFrame> DecodeSingleFrame(const DecodeParam& test) override {
    VideoDecoder decoder;
    std::shared_ptr<IDecodeBuffer> frame = decoder.DecodeSingleFrame(test.path, SetupOf(test));
    if (!frame) return nullptr;
    return std::make_unique<DecodedFrame>(std::move(decoder), std::move(frame));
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
  if (!manager_) manager_ = std::make_shared<DecodeBufferManager>();
  std::shared_ptr<IDecodeBuffer> buffer = manager_->CreateDecodeBuffer(setup.width, setup.height);
  if (!buffer) return false;
  xdecode::XdConfig config{};
  config.hardware = setup.software ? 0 : 1;
  config.codecType = setup.codecType;
  config.outputFormat = setup.outputFormat;
  config.decoderName = setup.decoderName ? setup.decoderName->c_str() : nullptr;
  if (!manager_->GetXDConfig(buffer.get(), config)) return false;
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
  // The library records the stride of each picture it writes: a buffer without one holds no frame, although the
  // library may have accepted the data.
  return decoded && context.buffer->GetInfo().stride != 0 ? context.buffer : nullptr;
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
  // As for a single frame: the library accepts data that make no picture, and only a picture in the buffer shows
  // that the decoder works.
  if (accepted && context.buffer->GetInfo().stride == 0) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::VideoDecoder::DecodeStream: no picture from %zu packets", packets.size());
    return false;
  }
  return accepted;
}

bool VideoDecoder::CopyBitmap(IDecodeBuffer* buffer, ProbeBitmap& bitmap) {
  if (!manager_ || !buffer) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::VideoDecoder::CopyBitmap: %s", manager_ ? "no buffer" : "no manager");
    return false;
  }
  return manager_->CopyBitmap(buffer, bitmap);
}

bool VideoDecoder::SaveBitmap(IDecodeBuffer* buffer, const std::string& path) {
  if (!manager_ || !buffer || path.empty()) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::VideoDecoder::SaveBitmap: no manager, buffer or path");
    return false;
  }
  return manager_->SaveBitmap(buffer, path);
}

bool VideoDecoder::CompareBitmap(IDecodeBuffer* buffer, const std::string& referencePath) {
  constexpr char kWho[] = "ovn::gfx::decoder::VideoDecoder::CompareBitmap";
  if (!manager_ || !buffer || referencePath.empty()) {
    DVQ_TRACE(DVQ_ERROR, "%s: no manager, buffer or reference path", kWho);
    return false;
  }
  DecodeParam where;
  where.path = referencePath;
  if (!DecodeParamFileExists(where)) {
    ProbeLog(ProbeLogError(), "%s file %s does not exist.", kWho, referencePath.c_str());
    return false;
  }
  return manager_->CompareBitmap(buffer, referencePath);
}

std::shared_ptr<IDecodeTester>& DefaultDecodeTester() {
  static std::shared_ptr<IDecodeTester> tester = std::make_shared<XdecodeTester>();
  return tester;
}

}  // namespace ovn::gfx::decoder
