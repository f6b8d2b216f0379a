// The entries that adapt one engine library call each: memory, timers, time, events and the graphics queries.

#include <cstring>

#include "protocol/engine_link.h"
#include "protocol/platform_entries.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

// Timers are made with the engine's default period and disabled at once; their users set period and state.
constexpr uint32_t kTimerCreationPeriodMs = 10000;
// The graphics item whose answer tells whether the engine's graphics support the driver's extras.
constexpr uint32_t kGraphicsItem = 13;
// This is the array bound in QueryGraphicsItem's signature, so the flag bytes at 6 and 10 lie
// inside the answer.
constexpr uint32_t kGraphicsAnswerBytes = 16;
constexpr size_t kGraphicsFlagByte = 6;
constexpr size_t kGraphicsOkFlagByte = 10;
constexpr uint32_t kGraphicsOkMinimumItem = 10;
constexpr uint8_t kGraphicsFlagSet = 0xFF;

// The event callback registered by the engine (set-information class 41).
struct EventCallback {
  PlEventCallback function = nullptr;
  uint64_t context = 0;
};
// Empty until PlSetEventCallback fills it; there is one for the whole process, not one per
// session.
EventCallback g_eventCallback;

// The item goes in as 13 and may come back changed by the query. The answer is zeroed first, so a
// byte that the engine leaves alone cannot pass for a set flag.
bool QueryGraphicsItem(uint32_t& item, uint8_t (&answer)[kGraphicsAnswerBytes]) {
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  item = kGraphicsItem;
  std::memset(answer, 0, sizeof answer);
  return graphics && graphics->queryItem && graphics->queryItem(&item, answer, sizeof answer) == 0;
}

}  // namespace

namespace platform_entries {

// Any nonzero status gives null, whatever the engine wrote to block. Blocks go back through
// PlFree, which names the same pool.
void* PlAllocate(uint32_t size) {
  const engine::MemoryLibrary* memory = TheEngineLink().Memory();
  void* block = nullptr;
  if (!memory || !memory->allocate || memory->allocate(engine::kMemoryPool, size, &block) != 0) return nullptr;
  return block;
}

void* PlAllocateZeroed(uint32_t size) {
  void* block = PlAllocate(size);
  // Cleared here, since PlAllocate promises nothing about the block's contents.
  if (block) std::memset(block, 0, size);
  return block;
}

// Uses the engine's second allocation entry with the same pool, and does not clear the block.
void* PlAllocateAlt(uint32_t /*ignored*/, uint32_t size) {
  const engine::MemoryLibrary* memory = TheEngineLink().Memory();
  void* block = nullptr;
  if (!memory || !memory->allocateSecond || memory->allocateSecond(engine::kMemoryPool, size, &block) != 0)
    return nullptr;
  return block;
}

uint32_t PlFree(void* block) {
  const engine::MemoryLibrary* memory = TheEngineLink().Memory();
  if (!memory || !memory->free) return engine::status::kNoEngineProcedures;
  return memory->free(engine::kMemoryPool, block);
}

// The two ranges must not overlap, as memcpy requires.
void* PlCopy(void* destination, const void* source, size_t count) {
  return std::memcpy(destination, source, count);
}

void* PlFill(void* destination, int byte, size_t count) {
  return std::memset(destination, byte, count);
}

bool CreateTimer(void* context, engine::TimerCallback callback, engine::TimerHandle* handle) {
  const engine::TimerLibrary* timers = TheEngineLink().Timer();
  if (!timers || !timers->create || !handle) return false;
  // A zero status with a null handle is still a failure.
  if (timers->create(engine::kTimerKind, kTimerCreationPeriodMs, context, callback, handle) != 0 || !*handle) {
    DVQ_TRACE(DVQ_ERROR, "CreateTimer: the engine made no timer");
    return false;
  }
  // On this failure the handle stays filled, so the caller still has a timer to destroy;
  // PlatformTimer::Create does that through Destroy.
  if (timers->enable(*handle, false) != 0) {
    DVQ_TRACE(DVQ_ERROR, "CreateTimer: the new timer cannot be disabled");
    return false;
  }
  return true;
}

void PlDestroyTimer(engine::TimerHandle* handle) {
  const engine::TimerLibrary* timers = TheEngineLink().Timer();
  if (timers && timers->destroy && handle) timers->destroy(handle);
}

// Changes the period only; a new timer stays disabled until PlEnableTimer turns it on.
bool SetTimerPeriod(engine::TimerHandle handle, uint32_t milliseconds) {
  const engine::TimerLibrary* timers = TheEngineLink().Timer();
  if (timers && timers->setPeriod && timers->setPeriod(handle, milliseconds) == 0) return true;
  DVQ_TRACE(DVQ_ERROR, "SetTimerPeriod: %u ms refused", milliseconds);
  return false;
}

bool PlEnableTimer(engine::TimerHandle handle, bool enable) {
  const engine::TimerLibrary* timers = TheEngineLink().Timer();
  if (timers && timers->enable && timers->enable(handle, enable) == 0) return true;
  DVQ_TRACE(DVQ_ERROR, "PlEnableTimer: %s refused", enable ? "enable" : "disable");
  return false;
}

bool PlQueryGraphicsValue() {
  uint32_t item = 0;
  uint8_t answer[kGraphicsAnswerBytes];
  return QueryGraphicsItem(item, answer) && answer[kGraphicsFlagByte] == kGraphicsFlagSet;
}

// Reads the item after the query: sent as 13, it passes unless the engine lowers it to 10 or less,
// and then byte 10 must be 0xFF.
bool PlQueryGraphicsValueOk() {
  uint32_t item = 0;
  uint8_t answer[kGraphicsAnswerBytes];
  return QueryGraphicsItem(item, answer) && item > kGraphicsOkMinimumItem &&
         answer[kGraphicsOkFlagByte] == kGraphicsFlagSet;
}

// Gives 0 when the engine offers no clock, which a caller cannot tell from a real reading of 0.
uint32_t PlGetTime() {
  const engine::OsLibrary* os = TheEngineLink().Os();
  return os && os->currentTime ? os->currentTime() : 0;
}

void PlRaiseEvent(uint8_t code, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  // Works on a copy, so the function and context used are those that were tested, even if the
  // callback registers another.
  const EventCallback callback = g_eventCallback;
  if (!callback.function) {
    DVQ_TRACE(DVQ_WARNING, "PlRaiseEvent: no event callback for event %u", code);
    return;
  }
  callback.function(callback.context, code, a, b, c, d, e);
}

void* PlAllocateStaging(QxSessionContext* /*session*/, uint32_t /*size*/) {
  // The engine has no staging memory of its own: the decode ring comes from the allocator.
  return nullptr;
}

uint32_t PlNone() {
  return 0;
}

// Clearing the ring after the free makes a second call free nothing. The return is 0 in every
// case, even when PlFree reports an error.
uint32_t PlFreeDecodeStaging(QxSessionContext* session) {
  if (!session) return 0;
  QxDecodeStaging& staging = session->decodeStaging;
  if (staging.ringStart) PlFree(staging.ringStart);
  staging.ringStart = nullptr;
  staging.ringSize = 0;
  return 0;
}

}  // namespace platform_entries

// A null function switches events off: PlRaiseEvent then only traces a warning.
void PlSetEventCallback(PlEventCallback callback, uint64_t context) {
  g_eventCallback = {callback, context};
}
