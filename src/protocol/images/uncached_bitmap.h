#pragma once
// Uncached frames: the AVOIDCACHE commands stream an encoded frame in pieces outside the cache. A start command
// describes the frame and its dirty regions; the pieces of it and of the continuation commands are gathered until
// the frame is complete. One frame is in progress at a time for the process, used only from the command thread.

#include <array>
#include <cstdint>

#include "gfx/bitmap_description.h"
#include "protocol/command_stream.h"

// The gathered frame.
struct QxUncachedFrame {
  const uint8_t* data = nullptr;
  uint32_t colourLength = 0;  // the frame's bytes before its alpha plane
  uint32_t codec = 0;
  uint32_t reserved = 0;
  uint32_t extra = 0;  // the extra value of the EX form
};

// Where the frame is to be drawn, relative to its destination.
struct QxRegionList {
  static constexpr uint32_t kMaxRegions = 31;
  uint8_t count = 0;
  uint8_t flag = 0;
  std::array<std::array<uint32_t, 4>, kMaxRegions> regions{};  // left, top, right, bottom
};

// The parameter record of the AVOIDCACHE commands.
struct QxUncachedBitmapParams {
  ovn::gfx::BitmapDescription description;  // width, height, colour mode 7
  int32_t destX = 0;
  int32_t destY = 0;
  const QxUncachedFrame* frame = nullptr;
  QxRegionList* regions = nullptr;
  const uint8_t* piece = nullptr;  // where this command's bytes went
  uint32_t pieceLength = 0;
  bool startedFrame = false;
  bool complete = false;
  uint8_t alphaFlags = 0;
  uint32_t alphaLength = 0;
  const uint8_t* alpha = nullptr;  // the alpha plane, after the colour data
};

// Reads the operand of an AVOIDCACHE command (0xC2, 0xC3, 0xC5 or 0xC8) and gathers its piece of the frame.
bool Qx2ReceiveUncachedBitmap(QxCommandStream& stream, QxUncachedBitmapParams& p, uint8_t commandByte);
// Forgets a frame in progress.
void ResetReceivedUncachedBitmapData();
