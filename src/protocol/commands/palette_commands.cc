/*
 * Parses a range of palette entries, passes it to the current surface, and realises the palette on
 * request. The parser wants the whole range inside the 256 entries, but its rejection may be let
 * through, so the handler cuts the range once more before the surface sees it.
 */
#include "protocol/commands/palette_commands.h"

#include "display/forwarders.h"
#include "protocol/commands/handler_support.h"
#include "protocol/dispatcher.h"
#include "protocol/images/color_table.h"
#include "protocol/session_context.h"

namespace {
constexpr uint32_t kPaletteSize = 256;
}

bool validate_QX2_CHANGE_PALETTE(QxCommandStream& stream, QxPaletteParams& p) {
  uint32_t count = 0;
  if (!StreamReadU8(stream, p.firstEntryToChange) || !ReceiveColorTable(stream, count, p.entries))
    return QxDataRejected(stream);
  p.nEntriesToChange = static_cast<uint16_t>(count);
  if (p.nEntriesToChange > kPaletteSize) {
    QxProtocolErrorReport("validate_QX2_CHANGE_PALETTE: error condition hit: p->nEntriesToChange > (256)",
                          stream.commandByte, stream.reader.All(), stream.errorInfo);
    return QxDataRejected(stream);
  }
  // The sum is formed in 32 bits. First entry 250 with 6 entries ends exactly at 256 and passes;
  // with 7 entries it is refused.
  if (uint32_t{p.firstEntryToChange} + p.nEntriesToChange > kPaletteSize) {
    QxProtocolErrorReport(
        "validate_QX2_CHANGE_PALETTE: assert 1, condition failed: ((uint16_t)p->firstEntryToChange + "
        "p->nEntriesToChange <= 256)",
        stream.commandByte, stream.reader.All(), stream.errorInfo);
    return QxDataRejected(stream);
  }
  return true;
}

// For first entry 250 and 10 entries, 256 - 250 leaves 6, so entries 250 to 255 are changed. The
// first entry is a byte, so the difference is at least 1 and cannot wrap.
uint32_t Qx2CmdChangePalette(QxSessionContext& session, QxPaletteParams& p) {
  // After an ignored rejection the range may run past the palette; only what fits is changed.
  const uint16_t count =
      static_cast<uint16_t>(std::min<uint32_t>(p.nEntriesToChange, kPaletteSize - p.firstEntryToChange));
  return ForSurface<&ovn::gfx::GfxSurface::ChangePalette>(session, "Qx2CmdChangePalette", p.firstEntryToChange,
                                                          p.entries.data(), count)
      .HandlerStatus();
}

// Only a missing display counts as a failure; the surface's own answer is dropped.
uint32_t Qx2RealizePalette(QxSessionContext& session) {
  if (!session.display) return kQxFailed;
  ovn::gfx::CmdForSurface<&ovn::gfx::GfxSurface::RealizePalette>(session.display);
  return kQxDone;
}
