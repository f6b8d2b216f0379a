#pragma once
// The dispatcher: walks a buffer of the graphics channel command by command, has each command's parser read its
// operands and runs its handler (under QxProtocolMutex, except INIT's), and applies the session's error policy.
// Entered by the data guard; one buffer of a session at a time (the session's dispatchMutex).

#include <cstdint>
#include <span>

struct QxSessionContext;
struct QxCommandStream;

// What went wrong first in one dispatch: the event text and the buffer in which it was found. The caller owns it;
// the text lies in a 1024-byte buffer of the dispatching thread that the next dispatch on that thread rewrites.
struct QxErrorInfo {
  const char* text = nullptr;
  uint32_t textSize = 0;
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
};

// Handler statuses.
enum QxStatus : uint32_t {
  kQxDone = 0,
  kQxNoMemory = 2,
  kQxNoSurface = 4,
  kQxMissingData = 5,
  kQxFailed = 6,
  kQxParseFailed = 7,
  kQxValueRejected = 8,
};

// True when the buffer was taken (errors the policy ignores included), false when the session's protocol failed.
// A null buffer is an empty one.
bool QxPrepareAndDispatch(QxSessionContext& session, const uint8_t* data, uint32_t length, uint8_t reserved,
                          QxErrorInfo* errorInfo);

// Runs one parsed command's handler: realises a pending palette, counts drawing and cache commands, calls the
// handler. Used by the command table's rows.
using QxHandlerThunk = uint32_t (*)(QxSessionContext& session, void* params);
uint32_t QxExecCommand(QxSessionContext& session, uint8_t commandByte, QxHandlerThunk handler, void* params);

// Traces a protocol error and, first in its dispatch, fills the error info.
void QxProtocolErrorReport(const char* message, uint8_t commandByte, std::span<const uint8_t> data,
                           QxErrorInfo* errorInfo);

// Reports "QX Protocol error: Data rejected" for the stream's command; true when the session ignores parsing or
// validation errors, so that the parser answers true and the handler runs on what was read.
bool QxDataRejected(QxCommandStream& stream);
