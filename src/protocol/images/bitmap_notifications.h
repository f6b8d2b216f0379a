#pragma once
// The packets that tell the server what a blit drew, for the drawing handlers when the renderer asks for them.

#include <cstdint>

#include "protocol/command_stream.h"

struct QxSessionContext;

// Type byte, var uint value, packed pair (a, b).
void NotifyBitmapDrawn(QxSessionContext& session, uint32_t value, uint32_t a, uint32_t b, uint8_t type);
// Type 24, packed pair (left, top), packed pair (width, height).
void NotifyBitmapDrawnFull(QxSessionContext& session, const QxRect& rect);
