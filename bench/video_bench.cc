// An H.264 frame through the driver against libavcodec and libyuv alone: the same clip, decoded with the same
// threads and converted to 32-bit pixels of the same layout. The clip is the desktop picture scrolling, coded by
// libavcodec's H.264 encoder when the benchmark starts; each iteration decodes the next frame of it, and the clip
// starts again at its first frame, which refreshes the whole picture.

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "base/byte_writer.h"
#include "decoders/av_decoder.h"
#include "desktop_picture.h"
#include "driver_session.h"
#include "screen.h"
#include "server/stream.h"

namespace bench {
namespace {

constexpr int kClipFrames = 8;
constexpr uint32_t kScrollPerFrame = 24;
constexpr int kFramesPerSecond = 30;
constexpr int kConstantRateFactor = 23;
// The uncached image commands: the start of a frame drawn whole, and a further piece of it.
constexpr uint8_t kUncachedImageWhole = 0xC2;
constexpr uint8_t kUncachedImagePiece = 0xC3;
constexpr uint8_t kCodecH264 = 6;
constexpr uint8_t kCodecShift = 4;
constexpr uint8_t kNoAlpha = 0;
// A piece with its command fits one arrival with room to spare.
constexpr size_t kPieceBytes = 60000;
constexpr int64_t kIterationsPerFrame = 16;

// The desktop scrolled up by rows, wrapping around.
std::vector<uint8_t> ScrolledDesktop(const DesktopPicture& desktop, uint32_t rows) {
  std::vector<uint8_t> pixels(desktop.pixels.size());
  const size_t stride = desktop.Stride();
  for (uint32_t y = 0; y < desktop.height; ++y)
    std::memcpy(&pixels[y * stride], &desktop.pixels[((y + rows) % desktop.height) * stride], stride);
  return pixels;
}

// Whether a picture is the expected one within what lossy coding changes: a small mean difference of the colours.
bool LooksLike(const host::Picture& shown, const std::vector<uint8_t>& expected) {
  constexpr double kMeanDifferenceAllowed = 6.0;
  if (shown.pixels.size() != expected.size()) return false;
  uint64_t difference = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    if (i % kBytesPerPixel != kBytesPerPixel - 1) difference += uint64_t(std::abs(shown.pixels[i] - expected[i]));
  return double(difference) / (double(expected.size()) * 3 / 4) <= kMeanDifferenceAllowed;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// The access units of the clip, the first an IDR picture with its parameter sets, the rest predicted.
const std::vector<std::vector<uint8_t>>& Clip() {
  static const std::vector<std::vector<uint8_t>> clip = [] {
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) throw std::runtime_error("libavcodec has no H.264 encoder");
    CodecContext context(avcodec_alloc_context3(encoder));
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, kFramesPerSecond};
    context->gop_size = kClipFrames;
    context->max_b_frames = 0;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set_int(context->priv_data, "crf", kConstantRateFactor, 0);
    if (avcodec_open2(context.get(), encoder, nullptr) < 0) throw std::runtime_error("the H.264 encoder does not open");
    const Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::runtime_error("no memory for a picture");
    const Packet packet(av_packet_alloc());
    const DesktopPicture desktop = MakeDesktopPicture(kWidth, kHeight);
    std::vector<std::vector<uint8_t>> units;
    const auto take = [&] {
      while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
        units.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
      }
    };
    for (int i = 0; i < kClipFrames; ++i) {
      const std::vector<uint8_t> pixels = ScrolledDesktop(desktop, uint32_t(i) * kScrollPerFrame);
      if (av_frame_make_writable(frame.get()) < 0) throw std::runtime_error("the picture is not writable");
      libyuv::ARGBToI420(pixels.data(), int(desktop.Stride()), frame->data[0], frame->linesize[0], frame->data[1],
                         frame->linesize[1], frame->data[2], frame->linesize[2], int(kWidth), int(kHeight));
      frame->pts = i;
      if (avcodec_send_frame(context.get(), frame.get()) < 0) throw std::runtime_error("the encoder refused a picture");
      take();
    }
    avcodec_send_frame(context.get(), nullptr);
    take();
    if (units.size() != kClipFrames)
      throw std::runtime_error("the encoder made " + std::to_string(units.size()) + " access units of " +
                               std::to_string(kClipFrames));
    return units;
  }();
  return clip;
}

// The buffers that carry one access unit as an uncached image of the whole screen: a start with the first piece,
// then continuations, one arrival each.
std::vector<std::vector<uint8_t>> FrameBuffers(std::span<const uint8_t> unit) {
  std::vector<std::vector<uint8_t>> buffers;
  for (size_t offset = 0; offset < unit.size(); offset += kPieceBytes) {
    const std::span<const uint8_t> piece = unit.subspan(offset, std::min(kPieceBytes, unit.size() - offset));
    base::ByteWriter command;
    if (offset == 0) {
      command.U8(kUncachedImageWhole)
          .U32(static_cast<uint32_t>(unit.size()))
          .U8(kCodecH264 << kCodecShift)
          .U16(0)
          .U16(0)
          .U16(kWidth)
          .U16(kHeight)
          .U8(kNoAlpha);  // the client offers alpha flags, so the server sends them
    } else {
      command.U8(kUncachedImagePiece);
    }
    server::Stream::PutVarUInt(command, static_cast<uint32_t>(piece.size()));
    command.Bytes(piece);
    buffers.push_back(command.Take());
  }
  return buffers;
}

void H264_Driver(benchmark::State& state) {
  DriverSession session(kWidth, kHeight);
  std::vector<std::vector<std::vector<uint8_t>>> frames;
  for (const std::vector<uint8_t>& unit : Clip()) frames.push_back(FrameBuffers(unit));
  int64_t iteration = 0;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& buffer : frames[iteration % kClipFrames]) session.Play(buffer);
    if (iteration++ % kIterationsPerFrame == kIterationsPerFrame - 1) {
      state.PauseTiming();
      session.Writer().EndOfFrame();
      session.PlayWritten();
      state.ResumeTiming();
    }
  }
  if (session.Errors() != 0) state.SkipWithError(("the driver reported " + session.ErrorText()).c_str());
  // What the window shows must be the last frame decoded, within what the coding lost.
  session.Writer().EndOfFrame();
  session.PlayWritten();
  const host::Picture shown = session.Window().Snapshot();
  const uint32_t lastFrame = uint32_t((iteration - 1) % kClipFrames);
  if (iteration > 0 &&
      !LooksLike(shown, ScrolledDesktop(MakeDesktopPicture(kWidth, kHeight), lastFrame * kScrollPerFrame)))
    state.SkipWithError("the window does not show the clip's last frame");
  state.SetItemsProcessed(state.iterations());
}

// libavcodec with the driver's settings (slice threads, as many, low delay) and libyuv's BT.601 conversion.
void H264_Yardstick(benchmark::State& state) {
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
  CodecContext context(avcodec_alloc_context3(decoder));
  context->thread_count = static_cast<int>(decoders::SliceThreadCount());
  context->thread_type = FF_THREAD_SLICE;
  context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
    state.SkipWithError("the H.264 decoder does not open");
    return;
  }
  const Frame frame(av_frame_alloc());
  const Packet packet(av_packet_alloc());
  // libavcodec reads past the end of its input by up to its padding.
  std::vector<std::vector<uint8_t>> padded;
  for (const std::vector<uint8_t>& unit : Clip()) {
    padded.push_back(unit);
    padded.back().resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  }
  std::vector<uint8_t> output(size_t{kWidth} * kHeight * kBytesPerPixel);
  int64_t iteration = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& unit = padded[iteration % kClipFrames];
    packet->data = const_cast<uint8_t*>(unit.data());
    packet->size = static_cast<int>(Clip()[iteration % kClipFrames].size());
    ++iteration;
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0) {
      state.SkipWithError("a frame did not decode");
      break;
    }
    libyuv::I420ToARGBMatrix(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                             frame->linesize[2], output.data(), int(kWidth * kBytesPerPixel),
                             &libyuv::kYuvI601Constants, int(kWidth), int(kHeight));
    benchmark::DoNotOptimize(output.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(H264_Driver)->UseRealTime();
BENCHMARK(H264_Yardstick)->UseRealTime();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
