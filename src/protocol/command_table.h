#pragma once
// The commands of the stream, one row for each id of command_ids.h: its name, whether it draws or fills the cache,
// and how it runs. A row binds a parameter layout, its parser and its handler, so adding a command is one id and one
// row of command_table.cc.

#include <array>
#include <cstdint>

#include "protocol/command_ids.h"
#include "protocol/dispatcher.h"

struct QxSessionContext;
struct QxCommandStream;

enum class QxParseOutcome : uint8_t {
  kAccepted,  // the handler ran; its status is in the result
  kRejected,  // the parser refused: the session fails with status 7
};

struct QxCommandResult {
  QxParseOutcome parse = QxParseOutcome::kAccepted;
  uint32_t status = kQxDone;
};

// What running a command counts for: drawing marks the frame drawn and counts, filling the cache only counts.
enum class QxCommandEffect : uint8_t {
  kNone,
  kDraws,
  kCaches,
};

struct QxCommandRow {
  QxCommand id{};
  const char* name = nullptr;
  QxCommandEffect effect = QxCommandEffect::kNone;
  // Parses and executes the command whose byte the stream has just passed. A command without parser and handler
  // consumes its byte only.
  QxCommandResult (*run)(QxSessionContext& session, QxCommandStream& stream) = nullptr;
};

const std::array<QxCommandRow, kQxCommandCount>& QxCommandTable();
// The command's name, or "Invalid QX command" outside the range.
const char* QxCommandName(uint8_t commandByte);
// What the command's row says running it counts for; kNone outside the range.
QxCommandEffect QxCommandEffectOf(uint8_t commandByte);
// The commands whose rows say they draw: SOLID_FILL to DRAW_PATH and the image blits from BITBLT_IMAGE_AVOIDCACHE to
// BITBLT_IMAGE_AVOIDCACHE_EX.
bool IsDrawingCommand(uint8_t commandByte);

// A command without operands.
struct QxNoParams {};
