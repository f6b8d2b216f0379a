#pragma once
// The 65 commands of the stream, ids 0 to 64 as bytes 0x90 to 0xD0: each id's name and how it runs. A row binds a
// parameter layout, its parser and its handler, so adding a command is one row of command_table.cc.

#include <array>
#include <cstdint>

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

struct QxCommandRow {
  const char* name = nullptr;
  // Parses and executes the command whose byte the stream has just passed. A command without parser and handler
  // consumes its byte only.
  QxCommandResult (*run)(QxSessionContext& session, QxCommandStream& stream) = nullptr;
};

inline constexpr uint32_t kQxCommandCount = kQxLastCommand - kQxFirstCommand + 1;

const std::array<QxCommandRow, kQxCommandCount>& QxCommandTable();
// The command's name, or "Invalid QX command" outside the range.
const char* QxCommandName(uint8_t commandByte);

// A command without operands.
struct QxNoParams {};
