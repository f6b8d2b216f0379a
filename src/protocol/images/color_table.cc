/*
 * Reads a colour table from a cache object into the caller's array, and picks that table or the
 * default palette for a bitmap. The table's kind decides how many bytes an entry takes and which
 * colour fields are filled. ReadPalette may hand back a pointer into the caller's array, which
 * must then live as long as the palette is used.
 */
#include "protocol/images/color_table.h"

#include "protocol/cache_context.h"
#include "protocol/commands/session_resources.h"
#include "trace/trace.h"

namespace {

enum ColorTableKind : uint8_t {
  kDirectColors = 3,
  kPaletteIndices = 4,
};

}  // namespace

bool ReceiveColorTable(QxCommandStream& stream, uint32_t& count, std::array<QxColor, 256>& table) {
  QxCommandStream object;
  uint8_t kind = 0;
  uint8_t countLess1 = 0;
  if (!Qx2ReceiveCacheContext(stream, object) || !StreamReadU8(object, kind) || !StreamReadU8(object, countLess1)) {
    DVQ_TRACE(DVQ_INFO, "ReceiveColorTable: no colour table object");
    return false;
  }
  // The wire holds one less than the count: 0 gives 1 entry and 255 gives 256, which just fills
  // the table.
  const uint32_t entries = uint32_t{countLess1} + 1;
  if (kind == kDirectColors) {
    // The size is checked up front because the loop ignores the results of its reads.
    if (!object.reader.CanHold(entries, 3)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
      QxColor& color = table[i];
      StreamReadU8(object, color.redOrIndex);
      StreamReadU8(object, color.green);
      StreamReadU8(object, color.blue);
      color.kind = ovn::gfx::ColorKind::kDirect;
    }
  } else if (kind == kPaletteIndices) {
    if (!object.reader.CanHold(entries, 1)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
      StreamReadU8(object, table[i].redOrIndex);
      table[i].kind = ovn::gfx::ColorKind::kPaletteIndex;
    }
  } else {
    DVQ_TRACE(DVQ_INFO, "ReceiveColorTable: colour table of kind %u", kind);
    return false;
  }
  count = entries;
  return true;
}

bool ReadPalette(QxCommandStream& stream, bool hasTable, std::array<QxColor, 256>& table, const QxColor*& palette) {
  palette = DefaultPalette().data();
  if (!hasTable) return true;
  uint32_t count = 0;
  if (!ReceiveColorTable(stream, count, table)) return false;
  palette = table.data();
  return true;
}
