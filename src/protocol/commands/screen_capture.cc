#include "protocol/commands/screen_capture.h"

#include <algorithm>

#include "base/byte_writer.h"
#include "display/codecs/capture_compressor.h"
#include "display/gfx_display.h"
#include "protocol/commands/capture_commands.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_send_scope.h"
#include "trace/boundary.h"
#include "trace/trace.h"

namespace {

constexpr uint8_t kPacketType = 0x24;
constexpr uint8_t kFirstWhole = 15;  // the strip's data fits this first packet
constexpr uint8_t kFirstPart = 7;
constexpr uint8_t kContinuation = 2;
constexpr uint8_t kLast = 10;
constexpr uint8_t kComplete = 16;
constexpr uint8_t kFailure = 0x80;
constexpr uint8_t kEncodingRaw32 = 1;
constexpr uint8_t kEncodingCompressed = 5;
constexpr uint32_t kPacketData = 2000;
constexpr uint32_t kStripBytes = 4194304;
constexpr uint32_t kCompressionFlag = 1u << 2;  // of capability 47
constexpr uint8_t kOpaque = 255;
constexpr size_t kLowBitsStart = 4096;

bool SendPacket(QxSessionContext& session, const std::vector<uint8_t>& packet) {
  const auto send = PlatformEntryV2(session.platform, &PlatformLayerInterface::sendToServerDirect);
  return send && send(session.driver, packet.data(), static_cast<uint16_t>(packet.size()), kUpstreamPriorityNormal);
}

void SendMarker(QxSessionContext& session, uint32_t requestId, uint8_t kind) {
  base::ByteWriter packet;
  packet.U8(kPacketType).U32(requestId).U8(kind);
  SendPacket(session, packet.Data());
}

// The strip as 32-bit pixels: each pixel's three bytes and an opaque fourth.
std::vector<uint8_t> Widened(std::span<const uint8_t> strip) {
  std::vector<uint8_t> out;
  out.reserve(strip.size() / ScreenCaptureWorker::kBytesPerPixel * 4);
  for (size_t i = 0; i + ScreenCaptureWorker::kBytesPerPixel <= strip.size(); i += ScreenCaptureWorker::kBytesPerPixel)
    out.insert(out.end(), {strip[i], strip[i + 1], strip[i + 2], kOpaque});
  return out;
}

}  // namespace

void SendCaptureFailure(QxSessionContext& session, uint32_t requestId) {
  SendMarker(session, requestId, kFailure);
}

ScreenCaptureWorker::ScreenCaptureWorker(QxSessionContext& session, uint32_t requestId, uint32_t width, uint32_t height)
    : session_(session),
      requestId_(requestId),
      width_(width),
      height_(height),
      stride_(width * kBytesPerPixel),
      pixels_(size_t{stride_} * height) {}

ScreenCaptureWorker::~ScreenCaptureWorker() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

bool ScreenCaptureWorker::Start() {
  running_ = true;
  try {
    thread_ = std::thread([this] { trace::AtBoundary("Qx2CmdScreenCaptureRequestSendThread", [this] { Send(); }); });
    return true;
  } catch (const std::exception& e) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdScreenCaptureRequest: no send thread: %s", e.what());
    running_ = false;
    return false;
  }
}

void ScreenCaptureWorker::Send() {
  const UpstreamSendScope givenUpWhenStopped(running_);
  bool finished = false;
  try {
    finished = SendStrips();
  } catch (const std::exception& e) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdScreenCaptureRequestSendThread: %s", e.what());
    if (running_) SendMarker(session_, requestId_, kFailure);
    finished = true;
  }
  if (!finished) DVQ_TRACE(DVQ_INFO, "Qx2CmdScreenCaptureRequestSendThread: capture %u stopped", requestId_);
  pixels_ = {};
  running_ = false;
}

// True when the capture ended (complete or failed), false when it was stopped.
bool ScreenCaptureWorker::SendStrips() {
  if (stride_ == 0 || format_ != kFormatBgr24) {
    SendMarker(session_, requestId_, kFailure);
    return true;
  }
  const uint32_t rowsPerStrip = std::min(kStripBytes / stride_, height_);
  const bool compress = session_.capabilities.flags47.flags & kCompressionFlag;
  std::vector<uint8_t> lowBits(kLowBitsStart);
  for (uint32_t first = 0;;) {
    if (!running_) return false;
    if (first >= height_) {
      SendMarker(session_, requestId_, kComplete);
      return true;
    }
    const uint32_t rows = std::min(height_ - first, rowsPerStrip);
    const std::span<const uint8_t> strip(pixels_.data() + size_t{first} * stride_, size_t{rows} * stride_);
    std::vector<uint8_t> data;
    uint8_t encoding = kEncodingRaw32;
    if (compress) {
      data.resize(strip.size() * 4 / 3);
      const uint32_t length = ovn::gfx::LzCompressCapture(lowBits, strip, stride_, data);
      if (length != 0) {
        data.resize(length);
        encoding = kEncodingCompressed;
      }
    }
    if (encoding == kEncodingRaw32) data = Widened(strip);

    const auto total = static_cast<uint32_t>(data.size());
    uint32_t sent = std::min(total, kPacketData);
    base::ByteWriter head;
    head.U8(kPacketType).U32(requestId_).U8(total <= kPacketData ? kFirstWhole : kFirstPart).U8(encoding);
    head.U16(static_cast<uint16_t>(width_)).U16(static_cast<uint16_t>(height_)).U16(0);
    head.U16(static_cast<uint16_t>(first)).U16(static_cast<uint16_t>(width_)).U16(static_cast<uint16_t>(rows));
    head.U32(total).U16(static_cast<uint16_t>(sent)).Bytes(data.data(), sent);
    SendPacket(session_, head.Data());
    while (total - sent > kPacketData) {
      if (!running_) return false;
      base::ByteWriter next;
      next.U8(kPacketType).U32(requestId_).U8(kContinuation).U16(kPacketData).Bytes(data.data() + sent, kPacketData);
      SendPacket(session_, next.Data());
      sent += kPacketData;
    }
    if (sent < total) {
      base::ByteWriter last;
      last.U8(kPacketType).U32(requestId_).U8(kLast).U16(static_cast<uint16_t>(total - sent));
      last.Bytes(data.data() + sent, total - sent);
      SendPacket(session_, last.Data());
    }
    first += rows;
  }
}

uint32_t Qx2CmdScreenCaptureRequest(QxSessionContext& session, QxScreenCaptureParams& p) {
  ovn::gfx::GfxRenderer* renderer = session.display ? session.display->GetRenderer() : nullptr;
  if (!renderer) {
    SendCaptureFailure(session, p.requestId);
    return 0;
  }
  if (!session.captureWorkers) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdScreenCaptureRequest: no worker map");
    SendCaptureFailure(session, p.requestId);
    return 0;
  }
  auto& workers = session.captureWorkers->workers;
  std::erase_if(workers, [](const auto& entry) { return !entry.second->Running(); });

  // The rectangle is checked before anything is allocated for it: it must lie wholly inside surface 0, which the
  // renderer captures, and fit the budget.
  const int64_t width = int64_t{p.right} - p.left, height = int64_t{p.bottom} - p.top;
  const ovn::gfx::GfxSurface* desktop = session.display->GetSurface(0);
  const bool inside = desktop && p.left >= 0 && p.top >= 0 && int64_t{p.right} <= int64_t{desktop->Width()} &&
                      int64_t{p.bottom} <= int64_t{desktop->Height()};
  uint64_t held = 0;
  for (const auto& [id, worker] : workers)
    if (id != p.requestId) held += worker->PixelBytes();
  const uint64_t bytes =
      width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) * ScreenCaptureWorker::kBytesPerPixel : 0;
  if (!inside || bytes == 0 || held + bytes > ScreenCaptureWorkers::kMaxPixelBytes ||
      (workers.size() >= ScreenCaptureWorkers::kMaxWorkers && !workers.contains(p.requestId))) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdScreenCaptureRequest: capture %u of (%d, %d, %d, %d) refused", p.requestId, p.left,
              p.top, p.right, p.bottom);
    SendCaptureFailure(session, p.requestId);
    return 0;
  }
  try {
    auto worker = std::make_unique<ScreenCaptureWorker>(session, p.requestId, static_cast<uint32_t>(width),
                                                        static_cast<uint32_t>(height));
    if (!renderer->Capture({p.left, p.top, p.right, p.bottom}, worker->Pixels())) {
      DVQ_TRACE(DVQ_ERROR, "Qx2CmdScreenCaptureRequest: the renderer refused capture %u", p.requestId);
      SendCaptureFailure(session, p.requestId);
      return 0;
    }
    workers.erase(p.requestId);
    if (!worker->Start()) {
      SendCaptureFailure(session, p.requestId);
      return 0;
    }
    workers[p.requestId] = std::move(worker);
  } catch (const std::exception& e) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdScreenCaptureRequest: %s", e.what());
    SendCaptureFailure(session, p.requestId);
  }
  return 0;
}
