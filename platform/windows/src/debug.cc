#include "win32/debug.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wide_text.h"

namespace {

struct Listener {
  win32::DebugListener function = nullptr;
  void* context = nullptr;
};

std::atomic<Listener*> g_listener{nullptr};

// Every listener ever set, kept until exit: a writer on another thread may still be calling an old one.
struct ListenerStore {
  std::mutex lock;
  std::vector<std::unique_ptr<Listener>> listeners;
};

ListenerStore& Listeners() {
  static auto* store = new ListenerStore;
  return *store;
}
// The controller's classes and the provider's registrations; the effective mask, read by every trace, is kept
// apart so that a trace costs one load.
struct TraceProvider {
  std::mutex lock;
  uint32_t enabled = 0;
  uint32_t registrations = 0;
};

TraceProvider& Provider() {
  static auto* provider = new TraceProvider;
  return *provider;
}
std::atomic<uint32_t> g_traceMask{0};

void PublishTraceMask(const TraceProvider& provider) {
  g_traceMask.store(provider.registrations > 0 ? provider.enabled : 0, std::memory_order_relaxed);
}

void Deliver(const char* text) {
  const Listener* listener = g_listener.load(std::memory_order_acquire);
  if (listener && listener->function && text) listener->function(listener->context, text);
}

}  // namespace

namespace win32 {

void SetDebugListener(DebugListener function, void* context) {
  // Listeners are set a handful of times per process, so keeping the old ones costs little.
  Listener* listener = nullptr;
  if (function) {
    ListenerStore& store = Listeners();
    const std::lock_guard guard(store.lock);
    listener = store.listeners.emplace_back(std::make_unique<Listener>(Listener{function, context})).get();
  }
  g_listener.store(listener, std::memory_order_release);
}

bool DebugListenerPresent() {
  return g_listener.load(std::memory_order_relaxed) != nullptr;
}

void SetTraceMask(uint32_t classes) {
  TraceProvider& provider = Provider();
  const std::lock_guard guard(provider.lock);
  provider.enabled = classes;
  PublishTraceMask(provider);
}

void RegisterTraceProvider() {
  TraceProvider& provider = Provider();
  const std::lock_guard guard(provider.lock);
  ++provider.registrations;
  PublishTraceMask(provider);
}

void UnregisterTraceProvider() {
  TraceProvider& provider = Provider();
  const std::lock_guard guard(provider.lock);
  if (provider.registrations > 0) --provider.registrations;
  PublishTraceMask(provider);
}
uint32_t TraceMask() {
  return g_traceMask.load(std::memory_order_relaxed);
}

void WriteTrace(uint32_t traceClass, const char* text) {
  if (!(TraceMask() & traceClass)) return;
  Deliver(text);
}

}  // namespace win32

extern "C" {

void OutputDebugStringA(LPCSTR text) {
  if (!win32::DebugListenerPresent()) return;
  Deliver(text);
}

void OutputDebugStringW(LPCWSTR text) {
  if (!win32::DebugListenerPresent() || !text) return;
  Deliver(win32::text::ToUtf8(text).c_str());
}

}  // extern "C"
