// A Morvalink library for the session tests: it keeps what each call was given and asks the engine library it was
// handed for the display information, so that a test sees that it was the engine's own. The tests copy it into their
// machine's system folder, where the driver's search finds it by name.

#include <cstdint>

#include "engine/helper_libraries.h"
#include "engine/records.h"

extern "C" {

struct MorvalinkCalls {
  int inits;
  int deinits;
  uint64_t engineSession;
  uint32_t engineAnswer;  // of the display-information query through the library given
};

namespace {
MorvalinkCalls calls{0, 0, 0, 0xFFFFFFFF};
}

__attribute__((visibility("default"))) uint32_t InitMorvalink(const void* engineLibrary, uint64_t engineSession) {
  ++calls.inits;
  calls.engineSession = engineSession;
  const auto* library = static_cast<const engine::EngineLibrary*>(engineLibrary);
  engine::DisplayInformation information{};
  if (library && library->queryInformation)
    calls.engineAnswer = library->queryInformation(engineSession, engine::engine_class::kDisplayInformation,
                                                   &information, sizeof information);
  return 0;
}

__attribute__((visibility("default"))) void DeinitMorvalink() {
  ++calls.deinits;
}

__attribute__((visibility("default"))) MorvalinkCalls* MorvalinkTestCalls() {
  return &calls;
}

}  // extern "C"
