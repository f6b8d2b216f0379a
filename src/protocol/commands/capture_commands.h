#pragma once
// Operands of SCREEN_CAPTURE_REQUEST and TEXT_TRACKING_DELETE.

#include <cstdint>

struct QxCommandStream;

struct QxScreenCaptureParams {
  uint32_t requestId = 0;
  uint32_t reserved = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct QxTextTrackingDeleteParams {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
};

bool validate_QX2_SCREEN_CAPTURE_REQUEST(QxCommandStream& stream, QxScreenCaptureParams& p);
bool validate_QX2_TEXT_TRACKING_DELETE(QxCommandStream& stream, QxTextTrackingDeleteParams& p);
