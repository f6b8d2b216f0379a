#pragma once
// Screen captures for the server: the handler captures the rectangle of surface 0 at once, and a send thread of
// its own cuts the pixels into strips, compresses each when the server allows it (else widens it to 32 bits a
// pixel) and sends it upstream in packets of at most 2,000 data bytes.
//
// The workers belong to the session resources (QxSessionContext::captureWorkers), which join them when they are
// released; a repeated request id stops and joins its predecessor, and each request first clears away the workers
// that have finished. Only the handler side, under QxProtocolMutex, touches the map.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/geometry.h"

struct QxSessionContext;
struct QxScreenCaptureParams;

class ScreenCaptureWorker {
 public:
  static constexpr uint32_t kFormatBgr24 = 7;
  static constexpr uint32_t kBytesPerPixel = 3;

  ScreenCaptureWorker(QxSessionContext& session, uint32_t requestId, uint32_t width, uint32_t height);
  // Stops the thread at its next packet and joins it.
  ~ScreenCaptureWorker();
  ScreenCaptureWorker(const ScreenCaptureWorker&) = delete;
  ScreenCaptureWorker& operator=(const ScreenCaptureWorker&) = delete;

  std::vector<uint8_t>& Pixels() { return pixels_; }
  // What its pixels take while it runs. Fixed when it is made: the handler reads it while the thread may be
  // releasing the pixels themselves.
  uint64_t PixelBytes() const { return uint64_t{stride_} * height_; }
  bool Running() const { return running_; }
  // Starts the send thread; false when it cannot be started.
  bool Start();

 private:
  void Send();
  bool SendStrips();

  QxSessionContext& session_;
  const uint32_t requestId_;
  const uint32_t width_;
  const uint32_t height_;
  const uint32_t format_ = kFormatBgr24;
  const uint32_t stride_;
  std::vector<uint8_t> pixels_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

class ScreenCaptureWorkers {
 public:
  static constexpr size_t kMaxWorkers = 16;
  static constexpr uint64_t kMaxPixelBytes = 256u << 20;  // of all running captures together

  std::unordered_map<uint32_t, std::unique_ptr<ScreenCaptureWorker>> workers;
};

uint32_t Qx2CmdScreenCaptureRequest(QxSessionContext& session, QxScreenCaptureParams& p);

// The 6-byte packet that tells the server a capture failed.
void SendCaptureFailure(QxSessionContext& session, uint32_t requestId);
