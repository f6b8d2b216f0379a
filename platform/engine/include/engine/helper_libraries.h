#pragma once
// The engine's function table and the helper libraries that a driver binds by name. Each library is a table of
// entries at fixed positions; the entries that no driver calls are null.

#include <cstddef>
#include <cstdint>

namespace engine {

// Binds the helper library `name`: the slot receives the library's table. 0 = bound.
using BindLibraryFunction = uint32_t (*)(const char* name, void* reserved, const void** slot);

struct EngineFunctionTable {
  void* reserved[2];
  BindLibraryFunction bindLibrary;
};
static_assert(offsetof(EngineFunctionTable, bindLibrary) == 2 * sizeof(void*));

// The names a driver binds, in the order of binding.
namespace library_name {
inline constexpr const char* kMemory = "OVNMEM";
inline constexpr const char* kTimer = "OVNTMR";
inline constexpr const char* kOs = "OVNOS";
inline constexpr const char* kProfile = "OVNMEMINI";
inline constexpr const char* kEngine = "OVNENG";
inline constexpr const char* kGraphics = "OVNGRAPH";
inline constexpr const char* kSessionControl = "OVNSRCC";
}  // namespace library_name

// OVNMEM. The pool argument is always 1.
inline constexpr uint32_t kMemoryPool = 1;
struct MemoryLibrary {
  uint32_t (*allocate)(uint32_t pool, uint32_t size, void** block);
  uint32_t (*allocateSecond)(uint32_t pool, uint32_t size, void** block);
  uint32_t (*free)(uint32_t pool, void* block);
};
static_assert(offsetof(MemoryLibrary, free) == 2 * sizeof(void*));

// OVNTMR. The engine calls a timer's callback on its own thread with the timer's context. Destroy waits for a
// callback of that timer that runs now (unless called from that callback), so it must not be called under a lock
// that the callback takes.
struct EngineTimer;
using TimerHandle = EngineTimer*;
using TimerCallback = void (*)(void* context);
inline constexpr uint32_t kTimerKind = 1;
struct TimerLibrary {
  uint32_t (*create)(uint32_t kind, uint32_t periodMs, void* context, TimerCallback callback, TimerHandle* handle);
  uint32_t (*destroy)(TimerHandle* handle);
  uint32_t (*enable)(TimerHandle handle, bool enable);
  uint32_t (*setPeriod)(TimerHandle handle, uint32_t periodMs);
};
static_assert(offsetof(TimerLibrary, setPeriod) == 3 * sizeof(void*));

// OVNOS. Time is in milliseconds.
struct OsLibrary {
  void* reserved[8];
  void (*sleep)(uint32_t milliseconds);
  uint32_t (*currentTime)();
};
static_assert(offsetof(OsLibrary, sleep) == 8 * sizeof(void*) && offsetof(OsLibrary, currentTime) == 9 * sizeof(void*));

// OVNMEMINI, the profile: each entry answers the setting, or the default when the key is missing. Booleans are 0/1.
using ProfileReader = int32_t (*)(const char* section, const char* key, int32_t defaultValue);
struct ProfileLibrary {
  void* reserved[3];
  ProfileReader readInteger;
  ProfileReader readCacheInteger;  // used for "WindowsCache" only
  ProfileReader readBoolean;
};
static_assert(offsetof(ProfileLibrary, readInteger) == 3 * sizeof(void*) &&
              offsetof(ProfileLibrary, readBoolean) == 5 * sizeof(void*));

// OVNENG: information of the engine session, by class (engine_class below); 0 = success.
using EngineInformation = uint32_t (*)(uint64_t session, uint32_t informationClass, void* buffer, uint32_t length);
struct EngineLibrary {
  void* reserved[6];
  EngineInformation queryInformation;
  EngineInformation setInformation;
  void* reserved8[3];
  uint32_t (*endSession)(uint64_t session);
};
static_assert(offsetof(EngineLibrary, queryInformation) == 6 * sizeof(void*) &&
              offsetof(EngineLibrary, setInformation) == 7 * sizeof(void*) &&
              offsetof(EngineLibrary, endSession) == 11 * sizeof(void*));

// OVNGRAPH: engine graphics objects, each a nonzero u64; released through the address of the slot that holds it.
struct ModeArgument {
  uint64_t zero;
  uint32_t width;
  uint32_t height;
};
static_assert(sizeof(ModeArgument) == 16);

// A plane of a pointer: one bit a pixel (masks, monochrome shapes) or 32 bits (blue, green, red, alpha), its rows
// stride bytes apart, top row first.
struct PointerBitmapDescriptor {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
  uint32_t stride;
  const void* bits;
};
static_assert(sizeof(PointerBitmapDescriptor) == 24);

struct GraphicsLibrary {
  void* reserved0[3];
  uint32_t (*queryItem)(uint32_t* item, void* answer, uint32_t length);  // 3
  void* reserved4[3];
  uint32_t (*createWindowObject)(void* windowRecord, uint64_t* object);  // 7
  void* reserved8;
  uint32_t (*releaseWindowObject)(uint64_t* object);  // 9
  void* reserved10[27];
  uint32_t (*destroyPointerImage)(uint64_t* image);                                         // 37
  uint32_t (*createModeObject)(uint32_t kind, const ModeArgument* mode, uint64_t* object);  // 38
  uint32_t (*releaseModeObject)(uint64_t* object);                                          // 39
  void* reserved40[11];
  uint32_t (*createPointerImage)(uint32_t hotSpotX, uint32_t hotSpotY, const void* firstData,
                                 const PointerBitmapDescriptor* first, const void* secondData,
                                 const PointerBitmapDescriptor* second, bool monochrome, uint64_t sessionWord,
                                 uint64_t* image, uint32_t scalePercent, bool perMonitor);  // 51
};
static_assert(offsetof(GraphicsLibrary, queryItem) == 3 * sizeof(void*));
static_assert(offsetof(GraphicsLibrary, createWindowObject) == 7 * sizeof(void*));
static_assert(offsetof(GraphicsLibrary, releaseWindowObject) == 9 * sizeof(void*));
static_assert(offsetof(GraphicsLibrary, destroyPointerImage) == 37 * sizeof(void*));
static_assert(offsetof(GraphicsLibrary, createModeObject) == 38 * sizeof(void*));
static_assert(offsetof(GraphicsLibrary, releaseModeObject) == 39 * sizeof(void*));
static_assert(offsetof(GraphicsLibrary, createPointerImage) == 51 * sizeof(void*));

// OVNSRCC, the session's remote-control interface.
struct SessionControlLibrary {
  void* reserved0;
  uint32_t (*setFlags)(uint32_t flags);  // 1
  void* reserved2[23];
  uint32_t (*pointerWord)(uint64_t* answer);  // 25
  void* reserved26[2];
  uint32_t (*windowObjectNotice)(uint64_t windowObject);  // 28
  void* reserved29[13];
  uint32_t (*stateNotice)(uint32_t state);  // 42
};
static_assert(offsetof(SessionControlLibrary, setFlags) == 1 * sizeof(void*));
static_assert(offsetof(SessionControlLibrary, pointerWord) == 25 * sizeof(void*));
static_assert(offsetof(SessionControlLibrary, windowObjectNotice) == 28 * sizeof(void*));
static_assert(offsetof(SessionControlLibrary, stateNotice) == 42 * sizeof(void*));

}  // namespace engine
