/*
 * Wraps one libavcodec decoding context per stream. Create sets the options and opens the context;
 * Decode then cuts H.264 data into access units, takes H.265 and AV1 data as a single unit, and
 * sends each unit from a padded copy. Pictures come out through Receive alone, which replaces
 * frame_, and Current describes that frame by pointers into it, without copying samples. Logging
 * stands apart from the streams: one callback for the whole process hands lines to the sink or
 * drops them.
 */
#include "decoders/av_decoder.h"

#include "decoders/h264_access_units.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace decoders {
namespace {

constexpr uint32_t kMaxSliceThreads = 16;
constexpr size_t kLogLineBytes = 1024;

// Atomic because libavcodec may log from its slice threads while SetLogSink changes the pointer.
std::atomic<LogSink> logSink{nullptr};

void ForwardLog(void* object, int level, const char* format, va_list arguments) {
  const LogSink sink = logSink.load();
  // libavcodec leaves filtering to the callback. A higher number is less severe, so whatever lies
  // above the set level is dropped here.
  if (!sink || level > av_log_get_level()) return;
  char line[kLogLineBytes];
  int prefix = 1;
  av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
  sink(level <= AV_LOG_ERROR ? LogLevel::kError : level <= AV_LOG_WARNING ? LogLevel::kWarning : LogLevel::kInfo, line);
}

const AVCodec* FindDecoder(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::kH264:
      return avcodec_find_decoder(AV_CODEC_ID_H264);
    case VideoCodec::kH265:
      return avcodec_find_decoder(AV_CODEC_ID_HEVC);
    case VideoCodec::kAv1:
      // The native AV1 decoder only drives hardware; dav1d decodes in software.
      if (const AVCodec* dav1d = avcodec_find_decoder_by_name("libdav1d")) return dav1d;
      return avcodec_find_decoder_by_name("libaom-av1");
  }
  return nullptr;
}

struct SampleLayout {
  ChromaFormat chroma;
  uint32_t bitDepth;
  bool fullRange;
};

// The J formats are full range by definition. For the others, false only means that the format
// does not say, and Current also asks the frame's color_range.
bool LayoutOf(int format, SampleLayout& layout) {
  switch (format) {
    case AV_PIX_FMT_YUV420P:
      layout = {ChromaFormat::k420, 8, false};
      return true;
    case AV_PIX_FMT_YUVJ420P:
      layout = {ChromaFormat::k420, 8, true};
      return true;
    case AV_PIX_FMT_YUV422P:
      layout = {ChromaFormat::k422, 8, false};
      return true;
    case AV_PIX_FMT_YUVJ422P:
      layout = {ChromaFormat::k422, 8, true};
      return true;
    case AV_PIX_FMT_YUV444P:
      layout = {ChromaFormat::k444, 8, false};
      return true;
    case AV_PIX_FMT_YUVJ444P:
      layout = {ChromaFormat::k444, 8, true};
      return true;
    case AV_PIX_FMT_YUV420P10LE:
      layout = {ChromaFormat::k420, 10, false};
      return true;
    case AV_PIX_FMT_YUV422P10LE:
      layout = {ChromaFormat::k422, 10, false};
      return true;
    case AV_PIX_FMT_YUV444P10LE:
      layout = {ChromaFormat::k444, 10, false};
      return true;
    default:
      return false;
  }
}

}  // namespace

uint32_t SliceThreadCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // Without a readable affinity mask the count falls back to 1, which means no worker threads.
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return 1;
  const uint32_t processors = std::min<uint32_t>(CPU_COUNT(&mask), kMaxSliceThreads);
  return processors >= 2 ? processors : 1;
}

void SetLogSink(LogSink sink) {
  logSink.store(sink);
  av_log_set_callback(sink ? ForwardLog : [](void*, int, const char*, va_list) {});
}

std::unique_ptr<AvDecoder> AvDecoder::Create(VideoCodec codec, uint32_t maxThreads) {
  // libavcodec writes to standard error until a sink is named; a driver has none.
  static const bool quiet = [] {
    // Runs once, at the first Create, and leaves a callback that SetLogSink has already installed
    // in place.
    if (!logSink.load()) av_log_set_callback([](void*, int, const char*, va_list) {});
    return true;
  }();
  (void)quiet;
  const AVCodec* decoder = FindDecoder(codec);
  if (!decoder) return nullptr;
  std::unique_ptr<AvDecoder> self(new AvDecoder);
  self->codec_ = codec;
  self->context_ = avcodec_alloc_context3(decoder);
  self->frame_ = av_frame_alloc();
  self->packet_ = av_packet_alloc();
  if (!self->context_ || !self->frame_ || !self->packet_) return nullptr;
  AVCodecContext& context = *self->context_;
  const uint32_t threads = SliceThreadCount();
  // With 8 processors, a cap of 4 gives 4 threads, while a cap of 32 or 0 gives 8.
  context.thread_count = static_cast<int>(maxThreads != 0 ? std::min(threads, maxThreads) : threads);
  // This bounds the area, not each side: 20000 by 8000 stays below the limit of 268435456 pixels,
  // and it is Current that refuses such a picture for its width.
  context.max_pixels = int64_t{kMaxPictureSide} * kMaxPictureSide;
  context.thread_type = FF_THREAD_SLICE;
  context.flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Cropping on the left and at the top stays exact, not rounded for alignment.
  context.flags |= AV_CODEC_FLAG_UNALIGNED;
  // Thread count and type are read while opening, so they must be set before this call.
  if (avcodec_open2(&context, decoder, nullptr) < 0) return nullptr;
  return self;
}

// The free functions accept null members, so this also cleans up after a Create that gave up
// halfway.
AvDecoder::~AvDecoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&context_);
}

DecodeResult AvDecoder::Decode(std::span<const uint8_t> data) {
  // libavcodec takes a packet without data as the end of the stream, so empty input must not get
  // that far.
  if (data.empty()) return DecodeResult::kNeedMoreData;
  if (codec_ != VideoCodec::kH264) return DecodeUnit(data);
  // Each picture of the data comes out on its own, and the newest stays current.
  DecodeResult result = DecodeResult::kNeedMoreData;
  for (const H264AccessUnit& unit : SplitH264AccessUnits(data)) {
    const DecodeResult unitResult = DecodeUnit(unit.bytes);
    // libavcodec keeps the parameter sets of a unit without slices, and calls it invalid for the missing picture.
    if (unitResult == DecodeResult::kError && unit.hasSlice) return unitResult;
    // A later unit without a picture does not hide an earlier one: a slice followed by parameter
    // sets makes two units, and the call still returns kPicture.
    if (unitResult == DecodeResult::kPicture) result = unitResult;
  }
  return result;
}

DecodeResult AvDecoder::DecodeUnit(std::span<const uint8_t> accessUnit) {
  // Only the padding needs zeros; the unit overwrites the rest.
  padded_.resize(accessUnit.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  std::memcpy(padded_.data(), accessUnit.data(), accessUnit.size());
  std::memset(padded_.data() + accessUnit.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
  av_packet_unref(packet_);
  // The packet borrows padded_ and holds no buffer reference, so libavcodec copies whatever it
  // keeps after the call.
  packet_->data = padded_.data();
  packet_->size = static_cast<int>(accessUnit.size());
  int sent = avcodec_send_packet(context_, packet_);
  bool gotPicture = false;
  if (sent == AVERROR(EAGAIN)) {
    // Pictures are waiting to be taken out first; the newest of them stays current.
    while (Receive() == DecodeResult::kPicture) gotPicture = true;
    sent = avcodec_send_packet(context_, packet_);
  }
  // The next unit may reallocate padded_, so the packet must not go on pointing into it.
  packet_->data = nullptr;
  packet_->size = 0;
  if (sent < 0 && sent != AVERROR(EAGAIN)) return DecodeResult::kError;
  const DecodeResult received = Receive();
  // A picture taken out to make room is already the current one, so it is reported even if this
  // unit gave none.
  if (received == DecodeResult::kPicture || gotPicture) return DecodeResult::kPicture;
  return received;
}

DecodeResult AvDecoder::Drain() {
  return Receive();
}

DecodeResult AvDecoder::Receive() {
  // The frame is only replaced when a new picture comes out, so that the current one stays readable.
  AVFrame* next = av_frame_alloc();
  if (!next) return DecodeResult::kError;
  // avcodec_receive_frame clears the frame it is given even when no picture follows; passing
  // frame_ itself would lose the current picture.
  const int received = avcodec_receive_frame(context_, next);
  if (received < 0) {
    av_frame_free(&next);
    return received == AVERROR(EAGAIN) ? DecodeResult::kNeedMoreData : DecodeResult::kError;
  }
  // Plane pointers that Current gave out for the old frame end here.
  av_frame_free(&frame_);
  frame_ = next;
  hasPicture_ = true;
  return DecodeResult::kPicture;
}

bool AvDecoder::Current(YuvPicture& picture) const {
  SampleLayout layout{};
  if (!hasPicture_ || !LayoutOf(frame_->format, layout) || frame_->width <= 0 || frame_->height <= 0 ||
      uint32_t(frame_->width) > kMaxPictureSide || uint32_t(frame_->height) > kMaxPictureSide)
    return false;
  picture.width = static_cast<uint32_t>(frame_->width);
  picture.height = static_cast<uint32_t>(frame_->height);
  picture.chroma = layout.chroma;
  picture.bitDepth = layout.bitDepth;
  // Either sign is enough: a plain 4:2:0 frame marked AVCOL_RANGE_JPEG is full range too. An
  // unspecified range counts as limited.
  picture.fullRange = layout.fullRange || frame_->color_range == AVCOL_RANGE_JPEG;
  for (int plane = 0; plane < 3; ++plane) {
    // Strides are unsigned in YuvPicture, so a plane stored bottom-up, with a negative linesize,
    // is refused. The picture may then be partly filled in.
    if (!frame_->data[plane] || frame_->linesize[plane] <= 0) return false;
    picture.planes[plane] = frame_->data[plane];
    picture.strides[plane] = static_cast<uint32_t>(frame_->linesize[plane]);
  }
  return true;
}

}  // namespace decoders
