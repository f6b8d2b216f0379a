#include "protocol/dispatcher.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <mutex>

#include "display/gfx_display.h"
#include "display/profile.h"
#include "protocol/command_stream.h"
#include "protocol/command_table.h"
#include "protocol/commands/palette_commands.h"
#include "protocol/protocol_mutex.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

constexpr uint8_t kInit = QxCommandByte(QxCommand::kInit);
constexpr uint8_t kHidePointer = QxCommandByte(QxCommand::kHideMousePointer);
constexpr uint8_t kChangePalette = QxCommandByte(QxCommand::kChangePalette);
constexpr uint8_t kRestorePointer = QxCommandByte(QxCommand::kRestoreMousePointer);
constexpr uint8_t kEndOfFrame = QxCommandByte(QxCommand::kEndOfFrame);
constexpr uint8_t kSyncPoint = QxCommandByte(QxCommand::kSyncPoint);
constexpr uint8_t kLossTolerantPayload = QxCommandByte(QxCommand::kLossTolerantPayload);

// A frame of the lossy path runs while its component is in use: it may neither restart the session nor the
// component, nor carry another payload.
bool RefusedInsideFrame(uint8_t byte) {
  return byte == kInit || byte == kSyncPoint || byte == kLossTolerantPayload;
}

constexpr size_t kReportSize = 1024;

bool StartsWith(std::span<const uint8_t> data, std::initializer_list<uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// The hide that a buffer held back runs as the command it was: through its row, under the protocol lock.
void RunDeferredPointerHide(QxSessionContext& session) {
  QxCommandStream& stream = session.commandStream;
  session.currentCommand = kHidePointer;
  stream.commandByte = kHidePointer;
  QxCommandTable()[kHidePointer - kQxFirstCommand].run(session, stream);
}

// The pointer is hidden and shown again around frames that change nothing else; such buffers are answered without
// running them, and a hide is held back until the next buffer of the session shows whether a restore follows. True
// when the whole buffer was such a flicker and has been answered.
bool AnswerPointerFlicker(QxSessionContext& session, std::span<const uint8_t> data) {
  bool& deferred = session.pointerHideDeferred;
  if (data.size() == 4 && StartsWith(data, {kHidePointer, kRestorePointer, kEndOfFrame})) {
    DVQ_TRACE(DVQ_INFO, "QxPrepareAndDispatch: hide, restore and end of frame skipped");
    return true;
  }
  if (data.size() == 3 && !deferred && StartsWith(data, {kHidePointer, kEndOfFrame})) {
    deferred = true;
    DVQ_TRACE(DVQ_INFO, "QxPrepareAndDispatch: pointer hide deferred");
    return true;
  }
  if (data.size() == 3 && deferred && StartsWith(data, {kRestorePointer, kEndOfFrame})) {
    deferred = false;
    DVQ_TRACE(DVQ_INFO, "QxPrepareAndDispatch: deferred pointer hide cancelled by a restore");
    return true;
  }
  if (deferred) {
    deferred = false;
    RunDeferredPointerHide(session);
    DVQ_TRACE(DVQ_INFO, "QxPrepareAndDispatch: deferred pointer hide carried out");
  }
  return false;
}

bool IgnoresRejections(const QxSessionContext& session) {
  return session.ignoreParsingErrors || session.ignoreValidationErrors;
}

// The thread's error text, which the error info of its dispatches points to.
std::array<char, kReportSize>& ErrorText() {
  thread_local std::array<char, kReportSize> text{};
  return text;
}

// Times the commands of a buffer in the renderer's frame timing record, whichever way a command ends. Commands run
// back to back, so the frame's accumulator runs on from one to the next and the clock is read where the timing
// starts and where it stops: at the first command, at an end of frame (which takes the frame's time and stops it),
// at the first command after it, and at the end of the buffer. The renderer is looked up before every command: an
// INIT replaces the display, and with it the renderer, while it runs.
class CommandProfile {
 public:
  explicit CommandProfile(const QxSessionContext& session) : session_(session) {}
  ~CommandProfile() {
    if (ovn::gfx::GfxRenderer* renderer = Renderer()) ovn::gfx::ProfileCommandEnd(renderer, kCommandProfile);
  }
  CommandProfile(const CommandProfile&) = delete;
  CommandProfile& operator=(const CommandProfile&) = delete;

  // Times the next command along with those before it, or starts timing it when nothing runs.
  void NextCommand() {
    ovn::gfx::GfxRenderer* renderer = Renderer();
    if (!renderer) return;
    const ovn::gfx::FrameTimingRecord* record = renderer->FrameTiming();
    if (record && record->totalFrameTime.startNs != 0) return;
    ovn::gfx::ProfileCommandBegin(renderer, kCommandProfile);
  }

 private:
  static constexpr uint32_t kCommandProfile = ovn::gfx::kProfileTotalFrame;
  ovn::gfx::GfxRenderer* Renderer() const { return session_.display ? session_.display->GetRenderer() : nullptr; }
  const QxSessionContext& session_;
};

// Names the buffer for the visually-ready marks of its commands for as long as it is dispatched; a loss-tolerant
// payload dispatched inside it has a name of its own and gives the outer one back.
class MarkSerialScope {
 public:
  explicit MarkSerialScope(QxSessionContext& session) : session_(session), outer_(session.markSerial.load()) {
    uint32_t serial = ++session.lastMarkSerial;
    if (serial == 0) serial = ++session.lastMarkSerial;  // 0 means between buffers
    session.markSerial = serial;
  }
  ~MarkSerialScope() { session_.markSerial = outer_; }
  MarkSerialScope(const MarkSerialScope&) = delete;
  MarkSerialScope& operator=(const MarkSerialScope&) = delete;

 private:
  QxSessionContext& session_;
  const uint32_t outer_;
};

bool DispatchCommands(QxSessionContext& session, std::span<const uint8_t> buffer, QxErrorInfo* errorInfo) {
  QxCommandStream& stream = session.commandStream;
  const auto& table = QxCommandTable();
  const MarkSerialScope markSerial(session);
  CommandProfile profile(session);
  while (!stream.reader.AtEnd()) {
    profile.NextCommand();
    uint8_t byte = 0;
    stream.reader.ReadU8(byte);
    if (byte < kQxFirstCommand || byte > kQxLastCommand) {
      DVQ_TRACE(DVQ_ERROR, "QxPrepareAndDispatch: byte 0x%x outside 0x%x..0x%x", byte, kQxFirstCommand, kQxLastCommand);
      QxProtocolErrorReport("QX Protocol error: Invalid command", byte, buffer, errorInfo);
      if (IgnoresRejections(session)) return true;
      session.protocolStatus = kQxParseFailed;
      return false;
    }
    if (session.insideLossTolerantFrame && RefusedInsideFrame(byte)) {
      DVQ_TRACE(DVQ_ERROR, "QxPrepareAndDispatch: %s inside a loss-tolerant frame", QxCommandName(byte));
      QxProtocolErrorReport("QX Protocol error: Invalid command", byte, buffer, errorInfo);
      session.protocolStatus = kQxParseFailed;
      return false;
    }
    session.currentCommand = byte;
    stream.commandByte = byte;
    stream.errorInfo = errorInfo;

    const QxCommandResult result = table[byte - kQxFirstCommand].run(session, stream);
    if (result.parse == QxParseOutcome::kRejected) {
      session.protocolStatus = kQxParseFailed;
      return false;
    }
    // A decoder that met malformed data during the command left its status in the session, which was 0 before the
    // command; a handler that answers 0 must not wipe that report out.
    const uint32_t status = result.status != kQxDone ? result.status : session.protocolStatus.load();
    session.protocolStatus = status;
    if (status != kQxDone) {
      char message[kReportSize];
      std::snprintf(message, sizeof message, "QX Protocol error: Execution failed (Code %u)", status);
      QxProtocolErrorReport(message, byte, buffer, errorInfo);
      if (!session.ignoreExecutionErrors) return false;
      session.protocolStatus = kQxDone;
    }
    if (session.suspended) return true;
    DVQ_TRACE(DVQ_NOISE, "QxPrepareAndDispatch: %s done", QxCommandName(byte));
  }
  return true;
}

}  // namespace

bool QxPrepareAndDispatch(QxSessionContext& session, const uint8_t* data, uint32_t length, uint8_t /*reserved*/,
                          QxErrorInfo* errorInfo) {
  const std::lock_guard oneBufferAtATime(session.dispatchMutex);
  if (session.protocolStatus != kQxDone) {
    DVQ_TRACE(DVQ_ERROR, "QxPrepareAndDispatch: the session failed with status %u", session.protocolStatus.load());
    return false;
  }
  if (errorInfo) *errorInfo = {};
  session.frameEnded = 0;
  session.frameDrewAtEnd = 0;

  // A null buffer is empty: the cursor never goes back to bytes of an earlier call.
  const std::span<const uint8_t> buffer = data ? std::span<const uint8_t>(data, length) : std::span<const uint8_t>();
  QxCommandStream& stream = session.commandStream;
  stream.session = &session;
  stream.reader = base::ByteReader(buffer);
  if (buffer.empty()) {
    QxProtocolErrorReport("QX Protocol error: Nothing to parse/exec", 0, {}, errorInfo);
    return IgnoresRejections(session);
  }
  if (AnswerPointerFlicker(session, buffer)) return true;
  return DispatchCommands(session, buffer, errorInfo);
}

uint32_t QxExecCommand(QxSessionContext& session, uint8_t byte, QxHandlerThunk handler, void* params) {
  DVQ_TRACE(DVQ_NOISE, "QxExecCommand: %s", QxCommandName(byte));
  if (byte != kChangePalette && byte != kInit) Qx2RealizePalette(session);
  switch (QxCommandEffectOf(byte)) {
    case QxCommandEffect::kDraws:
      session.drewSinceFlush = 1;
      ++session.drawCount;
      break;
    case QxCommandEffect::kCaches:
      ++session.drawCount;
      break;
    case QxCommandEffect::kNone:
      break;
  }
  return handler ? handler(session, params) : kQxDone;
}

void QxProtocolErrorReport(const char* message, uint8_t byte, std::span<const uint8_t> data, QxErrorInfo* errorInfo) {
  const char* name = QxCommandName(byte);
  char line[kReportSize];
  std::snprintf(line, sizeof line, "Zandrel: %s. Cmd = 0x%x %s.", message, byte, name);
  DVQ_TRACE(DVQ_ERROR, "%s", line);
  if (!errorInfo || errorInfo->data) return;
  auto& text = ErrorText();
  std::snprintf(text.data(), text.size(),
                "\n\nZandrel: %s\nCmd = %s\nThe data containing the error is below (%d bytes)", message, name,
                static_cast<int>(data.size()));
  // An empty buffer still marks the report as made.
  static constexpr uint8_t kNoData = 0;
  *errorInfo = {text.data(), static_cast<uint32_t>(text.size()), data.empty() ? &kNoData : data.data(),
                static_cast<uint32_t>(data.size())};
}

bool QxDataRejected(QxCommandStream& stream) {
  QxProtocolErrorReport("QX Protocol error: Data rejected", stream.commandByte, stream.reader.All(), stream.errorInfo);
  return stream.session && IgnoresRejections(*stream.session);
}
