// DriverClose and the protocol teardown: wait for the threads inside, refuse further data, give the engine's
// objects back, tear the session down and free it.

#include "busy_count.h"
#include "display/display_map.h"
#include "driver_procedures.h"
#include "gfx/gfx_render.h"
#include "performance_counters.h"
#include "protocol/commands/init_command.h"
#include "protocol/engine_link.h"
#include "protocol/platform_layer.h"
#include "protocol/protocol_mutex.h"
#include "protocol/session_context.h"
#include "session_allocation.h"
#include "telemetry/vdqx_telemetry.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kCloseWaitMs = 100;
constexpr int kCloseWaits = 10;

bool WaitForThreadsInside() {
  const engine::OsLibrary* os = TheEngineLink().Os();
  for (int sleeps = 0; DriverBusyCount().load() > 0; ++sleeps) {
    if (sleeps == kCloseWaits || !os || !os->sleep) return false;
    os->sleep(kCloseWaitMs);
  }
  return true;
}

void ReleaseEngineObjects(QxSessionContext& session) {
  if (!session.windowObject) return;
  EngineSetInfo(engine::engine_class::kWindowObject, nullptr, 0);
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  if (graphics && graphics->releaseWindowObject) graphics->releaseWindowObject(&session.windowObject);
  if (!session.pointerImage) return;
  EngineSetInfo(engine::engine_class::kPointerCleared, nullptr, 0);
  if (const auto setPointer = PlatformEntry(session.platform, &PlatformLayerInterface::setPointer))
    setPointer(session.driver, 0);
  if (graphics && graphics->destroyPointerImage) graphics->destroyPointerImage(&session.pointerImage);
  session.pointerImage = 0;
}

}  // namespace

void QxSessionTeardown(QxSessionContext& session) {
  if (session.runState == QxSessionContext::kRunning) Qx2Stop(session);
  {
    // Under the mutex that the tracker's timer callbacks take: none of them is running, and none that waits for it
    // will touch the tracker once its timers are cancelled.
    const QxProtocolLock lock;
    session.visReady.reset();
  }
  // Registered at open: a session that has gone hears no more, and a later one is not told twice.
  if (session.visuallyReadyCallbackId > 0) Qx2UnregisterVisuallyReadyCallback(session.visuallyReadyCallbackId);
  session.visuallyReadyCallbackId = -1;
  ovn::gfx::CleanupDisplays();
  RttTeardown(session);
  // The cache's memory goes back through the layer that gave it, before the layer goes.
  session.bitmapCache.Free(false);
  QxDestroyPlatformLayer(session.platform);
  session.platform = nullptr;
}

uint32_t DriverClose(engine::DriverRecord* driver) {
  if (!WaitForThreadsInside()) return engine::status::kCloseBusy;
  DriverClosing().exchange(1);
  const BusyScope busy(BusyProcedure::kClose);
  if (busy.Entered() > 1) return engine::status::kCloseBusy;
  // The telemetry thread reads the session: it ends, after a run in progress, before anything is torn down.
  VdqxTelemetry::Release().reset();

  QxSessionContext* session = SessionOf(driver);
  // Only the close of an open session ends what that open started: the traces are counted across sessions.
  const bool endsASession = session != nullptr;
  if (session) {
    ReleaseEngineObjects(*session);
    QxSessionTeardown(*session);
  }
  // The counters refer to words of the context: readers must stop seeing them before its memory goes.
  StopPerformanceCounters();
  if (session) {
    // The record forgets the context with its memory, so that nothing can reach it after close.
    driver->session = nullptr;
    DeleteSessionContext(session);
  }
  GfxUnloadTable();
  if (endsASession) trace::StopTracing();
  return engine::status::kSuccess;
}
