#include "data_arrival.h"

#include <atomic>
#include <mutex>
#include <string>

#include "busy_count.h"
#include "display/metrics.h"
#include "driver_procedures.h"
#include "protocol/dispatcher.h"
#include "protocol/engine_link.h"
#include "protocol/session_context.h"
#include "trace/boundary.h"
#include "trace/trace.h"
#include "win32/debug.h"
#include "win32/event_log.h"

namespace {

constexpr char16_t kEventSource[] = u"YRA Client (Zandrel)";
constexpr WORD kEventCategory = 0;
constexpr DWORD kProtocolErrorEvent = 1;

// The flag's address is the buffer of the class-113 write.
uint32_t g_unreliablePath = 0;
std::mutex g_unreliablePathMutex;

HANDLE EventSource() {
  static const HANDLE source = RegisterEventSourceW(nullptr, kEventSource);
  return source;
}

void ReportToEventLog(const QxErrorInfo& error) {
  const HANDLE source = EventSource();
  if (!source) return;
  std::u16string text;
  if (error.text)
    for (const char* c = error.text; *c; ++c) text.push_back(static_cast<unsigned char>(*c));
  LPCWSTR strings[] = {text.c_str()};
  const bool haveText = error.text && error.textSize;
  ReportEventW(source, EVENTLOG_ERROR_TYPE, kEventCategory, kProtocolErrorEvent, nullptr, haveText ? 1 : 0,
               error.data ? error.dataLength : 0, haveText ? strings : nullptr, const_cast<uint8_t*>(error.data));
}

void ReportFatalProtocolError(const QxSessionContext* session, uint16_t channelArgument, QxErrorInfo& error) {
  if (error.text && error.textSize) {
    // The text lies in the dispatcher's own buffer; it ends at its last byte whatever was formatted into it.
    std::string text(error.text, strnlen(error.text, error.textSize - 1));
    OutputDebugStringA(text.c_str());
  }
  ReportToEventLog(error);
  DVQ_TRACE(DVQ_ERROR, "QxDispatchCmd: the dispatch of channel argument %u failed", channelArgument);
  const EngineLink& link = TheEngineLink();
  const uint64_t engineSession = session ? session->engineSession : link.engineSession;
  if (link.errorCallback) link.errorCallback(engineSession, engine::error_code::kFatalProtocolError);
  const engine::EngineLibrary* library = link.Engine();
  if (library && library->endSession) library->endSession(engineSession);
}

// A dispatch that throws has failed like one that answered false, and leaves the session refusing what follows:
// what the handler had begun cannot be trusted.
bool Dispatch(QxSessionContext& session, const uint8_t* data, uint16_t length, QxErrorInfo& error) {
  bool threw = true;
  const bool dispatched = trace::AtBoundary("QxDispatchCmd", false, [&] {
    const bool answer = QxPrepareAndDispatch(session, data, length, 0, &error);
    threw = false;
    return answer;
  });
  if (threw) {
    uint32_t none = kQxDone;
    session.protocolStatus.compare_exchange_strong(none, kQxParseFailed);
  }
  return dispatched;
}

void EnableUnreliablePath(engine::DriverRecord* driver) {
  const std::lock_guard lock(g_unreliablePathMutex);
  if (g_unreliablePath != 0) return;
  g_unreliablePath = 1;
  if (!WdSetInfo(driver, engine::wd_class::kUnreliablePath, &g_unreliablePath, sizeof g_unreliablePath))
    DVQ_TRACE(DVQ_ERROR, "QxDataArrivalHook: the engine refused the unreliable path");
}

}  // namespace

void ResetUnreliablePath(engine::DriverRecord* driver) {
  const std::lock_guard lock(g_unreliablePathMutex);
  g_unreliablePath = 0;
  WdSetInfo(driver, engine::wd_class::kUnreliablePath, &g_unreliablePath, sizeof g_unreliablePath);
}

void QxDataArrivalHook(engine::DriverRecord* driver, uint16_t channelArgument, const uint8_t* data, uint16_t length,
                       uint32_t kind) {
  trace::AtBoundary("QxDataArrivalHook", [&] {
    switch (kind) {
      case engine::arrival_kind::kUnreliable:
        EnableUnreliablePath(driver);
        [[fallthrough]];
      case engine::arrival_kind::kReliable:
      case engine::arrival_kind::kSecond:
        QxDispatchCmd(driver, channelArgument, data, length);
        return;
      default:
        DVQ_TRACE(DVQ_WARNING, "QxDataArrivalHook: buffer of unknown kind %u dropped", kind);
        return;
    }
  });
}

void QxDispatchCmd(engine::DriverRecord* driver, uint16_t channelArgument, const uint8_t* data, uint16_t length) {
  if (DriverClosing().load()) {
    DVQ_TRACE(DVQ_INFO, "QxDispatchCmd: the driver closes; buffer dropped");
    return;
  }
  const BusyScope busy(BusyProcedure::kDispatch);
  // Close may have set the flag between the look above and the count: it then saw no thread inside and tears the
  // session down now, so the buffer must not reach it.
  if (DriverClosing().load()) {
    DVQ_TRACE(DVQ_INFO, "QxDispatchCmd: the driver closes; buffer dropped");
    return;
  }
  QxSessionContext* session = SessionOf(driver);
  if (!session) {
    DVQ_TRACE(DVQ_WARNING, "QxDispatchCmd: no session; buffer dropped");
    return;
  }
  if (session->sessionMode == QxSessionContext::kSuspendedSessionMode && session->suspended) {
    DVQ_TRACE(DVQ_INFO, "QxDispatchCmd: the session is suspended; buffer dropped");
    return;
  }
  ovn::gfx::AccountReceivedBytes(length);
  QxErrorInfo error{};
  // A null buffer is an empty one: the dispatcher never reads an earlier buffer again.
  if (channelArgument == engine::kDataChannelArgument && Dispatch(*session, data, data ? length : 0, error)) return;
  ReportFatalProtocolError(session, channelArgument, error);
}
