#pragma once
// The entries of the platform layer's record, for InitializePlatformLayer, which fills the slots with them. Each
// source file of the layer holds one subject: the engine services (memory, timers, time, events, graphics queries),
// the upstream writes, the monitor layout, pointer creation, capture admission and the channel queries. Entries keep
// the names of the record's slot table; the slots it leaves unnamed are named here, and helpers that are no entry
// stay local to their file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "engine/driver_link.h"
#include "engine/helper_libraries.h"
#include "engine/records.h"

struct QxSessionContext;
struct QxCapabilityRecord;

namespace platform_entries {

// Memory, timers, time, events and graphics queries (platform_services.cc).
void* PlAllocate(uint32_t size);
void* PlAllocateZeroed(uint32_t size);
void* PlAllocateAlt(uint32_t ignored, uint32_t size);
uint32_t PlFree(void* block);
void* PlCopy(void* destination, const void* source, size_t count);
void* PlFill(void* destination, int byte, size_t count);
bool CreateTimer(void* context, engine::TimerCallback callback, engine::TimerHandle* handle);
void PlDestroyTimer(engine::TimerHandle* handle);
bool SetTimerPeriod(engine::TimerHandle handle, uint32_t milliseconds);
bool PlEnableTimer(engine::TimerHandle handle, bool enable);
bool PlQueryGraphicsValue();
bool PlQueryGraphicsValueOk();
uint32_t PlGetTime();
void PlRaiseEvent(uint8_t code, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
void* PlAllocateStaging(QxSessionContext* session, uint32_t size);
uint32_t PlNone();
uint32_t PlFreeDecodeStaging(QxSessionContext* session);

// Upstream writes (platform_upstream.cc).
bool SendToServer(engine::DriverRecord* driver, const void* data, uint16_t length, uint32_t priority);
bool SendToServerDirect(engine::DriverRecord* driver, const void* data, uint16_t length, uint32_t priority);

// Monitor layout and graphics mode (platform_monitors.cc).
void PlGetMonitorLayout(base::Rect* bounds);
void PlGetMonitorInfo(QxSessionContext* session, QxCapabilityRecord* capabilities);
void PlUpdateGraphicsMode(QxSessionContext* session, const engine::ModeArgument* mode);

// Pointer images (platform_pointer.cc).
bool PlSetPointer(engine::DriverRecord* driver, uint64_t image);
uint32_t CreateAndSetCursor(QxSessionContext* session, uint32_t hotSpotX, uint32_t hotSpotY, bool monochrome,
                            const void* firstData, const engine::PointerBitmapDescriptor* first, const void* secondData,
                            const engine::PointerBitmapDescriptor* second);

// Capture admission (platform_capture.cc).
bool PlValidateSessionCapture(QxSessionContext* session, uint32_t id, const char* module, const std::string& token,
                              std::string* text);
bool PlOpenMtopChannel(QxSessionContext* session, uint32_t id, const std::string& token, std::string* text);
bool QueryWardvaleScreenCapture();

// Neighbouring channels (platform_channels.cc).
void PlQueryQxiChannel(QxSessionContext* session, uint8_t flag);

}  // namespace platform_entries
