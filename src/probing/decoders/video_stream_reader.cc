#include "probing/decoders/video_stream_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "probing/decoders/decode_param.h"
#include "probing/decoders/probe_log.h"

namespace ovn::gfx::decoder {
namespace {

constexpr size_t kErrorTextSize = 1024;
constexpr char kWho[] = "ParseStream";

struct InputClose {
  void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};

struct ExpectedCodec {
  uint32_t codecType;
  AVCodecID id;
  const char* message;
};

constexpr ExpectedCodec kExpectedCodecs[] = {
    {kCodecTypeH264, AV_CODEC_ID_H264, "%s stream is not h264 encoded"},
    {kCodecTypeH265, AV_CODEC_ID_HEVC, "%s stream is not h265 encoded"},
    {kCodecTypeAv1, AV_CODEC_ID_AV1, "%s stream is not av1 encoded"},
};

}  // namespace

void PacketFree::operator()(AVPacket* packet) const {
  av_packet_free(&packet);
}

const uint8_t* PacketData(const AVPacket& packet) {
  return packet.data;
}
uint32_t PacketSize(const AVPacket& packet) {
  return packet.size > 0 ? static_cast<uint32_t>(packet.size) : 0;
}

std::string AvErrorText(int code) {
  char text[kErrorTextSize] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool VideoStreamReader::ParseStream(const std::string& path, uint32_t codecType, uint32_t width, uint32_t height,
                                    PacketList& packets) {
  DecodeParam where;
  where.path = path;
  if (!DecodeParamFileExists(where)) {
    ProbeLog(ProbeLogError(), "%s file %s does not exist.", kWho, path.c_str());
    return false;
  }
  const std::string localPath = HostFilePath(path);
  AVFormatContext* opened = nullptr;
  if (const int result = avformat_open_input(&opened, localPath.c_str(), nullptr, nullptr); result < 0) {
    ProbeLog(ProbeLogError(), "%s cannot open input file, error %d, message %s", kWho, result,
             AvErrorText(result).c_str());
    return false;
  }
  const std::unique_ptr<AVFormatContext, InputClose> input(opened);
  if (const int result = avformat_find_stream_info(input.get(), nullptr); result < 0) {
    ProbeLog(ProbeLogError(), "%s cannot find stream information, error %d, message %s", kWho, result,
             AvErrorText(result).c_str());
    return false;
  }
  if (input->nb_streams == 0) return false;
  const AVCodecParameters& stream = *input->streams[0]->codecpar;
  if (static_cast<uint32_t>(stream.width) != width || static_cast<uint32_t>(stream.height) != height) return false;
  for (const ExpectedCodec& expected : kExpectedCodecs)
    if (expected.codecType == codecType && stream.codec_id != expected.id) {
      ProbeLog(ProbeLogError(), expected.message, kWho);
      return false;
    }

  for (;;) {
    OwnedPacket packet(av_packet_alloc());
    if (!packet) {
      ProbeLog(ProbeLogError(), "%s fail to allocate av packet", kWho);
      break;
    }
    const int result = av_read_frame(input.get(), packet.get());
    if (result < 0) {
      if (result != AVERROR_EOF)
        ProbeLog(ProbeLogError(), "%s av_read_frame failed with, error %d, message %s", kWho, result,
                 AvErrorText(result).c_str());
      break;
    }
    packets.push_back(std::move(packet));
  }
  return true;
}

}  // namespace ovn::gfx::decoder
