#include "session_telemetry.h"

#include <mutex>

#include "display/gfx_display.h"
#include "engine/records.h"
#include "gfx/renderer.h"
#include "protocol/engine_link.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace {

class SessionTelemetry final : public ovn::gfx::telemetry::TelemetrySession {
 public:
  explicit SessionTelemetry(QxSessionContext& session) : session_(session) {}

  void QueryMonitorLayout(ovn::gfx::telemetry::EngineMonitorLayoutRecord& record) override {
    EngineQueryInfo(engine::engine_class::kMonitorLayout, record.data(), engine::kLayoutRequest);
  }

  HWND SessionWindow() override {
    return session_.windowRecord ? static_cast<HWND>(static_cast<engine::WindowRecord*>(session_.windowRecord)->window)
                                 : nullptr;
  }

  // A repeated INIT replaces the display within a dispatch, so holding the dispatch lock keeps it alive. DriverClose
  // aborts telemetry only once no thread dispatches.
  std::optional<std::string> GraphicsFrameworkVersion() override {
    const std::lock_guard dispatching(session_.dispatchMutex);
    ovn::gfx::GfxDisplay* const display = GetSessionDisplay(session_);
    ovn::gfx::GfxRenderer* const renderer = display ? display->GetRenderer() : nullptr;
    ovn::gfx::GfxRenderTarget* const target = renderer ? renderer->RenderTarget() : nullptr;
    if (!target) return std::nullopt;
    return target->GraphicsFrameworkVersion();
  }

  bool IsDpiAware() override { return session_.dpiHandling != 0; }
  uint16_t SuperResolutionMode() override { return session_.superResolution.parameters[0]; }
  bool IsSeamless() override { return WdQueryClass6(session_.driver); }

 private:
  QxSessionContext& session_;
};

}  // namespace

std::shared_ptr<ovn::gfx::telemetry::TelemetrySession> MakeSessionTelemetry(QxSessionContext& session) {
  return std::make_shared<SessionTelemetry>(session);
}
