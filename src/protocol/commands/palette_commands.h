#pragma once
// The palette of the paletted colour modes: entries changed by the server, realised on the current surface before
// every command but INIT and CHANGE_PALETTE.

#include <array>
#include <cstdint>

#include "protocol/command_stream.h"

struct QxSessionContext;

struct QxPaletteParams {
  uint8_t firstEntryToChange = 0;
  uint16_t nEntriesToChange = 0;
  std::array<QxColor, 256> entries{};
};

bool validate_QX2_CHANGE_PALETTE(QxCommandStream& stream, QxPaletteParams& p);
uint32_t Qx2CmdChangePalette(QxSessionContext& session, QxPaletteParams& p);

// 0, or 6 without a display (the dispatcher ignores the answer).
uint32_t Qx2RealizePalette(QxSessionContext& session);
