#pragma once
// Operands of SCREEN_CAPTURE_REQUEST: the rectangle of the primary surface that the server wants.

#include <cstdint>

struct QxCommandStream;

struct QxScreenCaptureParams {
  uint32_t requestId = 0;
  uint32_t reserved = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

bool validate_QX2_SCREEN_CAPTURE_REQUEST(QxCommandStream& stream, QxScreenCaptureParams& p);
