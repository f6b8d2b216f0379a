// A whole session as a server could play it: the built driver loaded through its export by the engine, opened with
// the host's window and fed through its data-arrival hook. The session stays open across inputs while the settings
// stay the same (see fuzzed_session.h); the seeds begin with INIT, which starts the session's state afresh.
//
// Input: [u8 settings] then a recording (.qxr records). Bits 0 to 2 of the settings turn on the driver's settings
// that ignore parsing, validation and execution errors, bit 3 every trace class of the driver. Buffers go to the
// hook with their kind; a pause moves the engine's clock, so that the driver's timers run. Two kinds of record that
// no recording holds call the driver as the engine does in the middle of a session: set-information ([u32 class]
// [buffer]; the session window's class always gives the real window, whose record the engine owns) and
// query-information ([u32 class][u16 length], into a buffer of exactly that length). Every close checks that the
// driver gave back every block of engine memory and every timer.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "fuzzed_session.h"
#include "server/recording.h"

namespace {

// A pause longer than this is cut short: a minute of engine time runs every timer the driver has.
constexpr uint32_t kLongestPauseMs = 60'000;
constexpr uint8_t kSetInformation = 3;
constexpr uint8_t kQueryInformation = 4;
constexpr uint32_t kDeliveryKinds = 3;

void SetInformation(fuzz::FuzzedSession& session, std::span<const uint8_t> bytes) {
  base::ByteReader in(bytes);
  uint32_t informationClass = 0;
  if (!in.ReadU32(informationClass)) return;
  if (informationClass == engine::driver_class::kSessionWindow) {
    session.Engine().SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&session.Window()));
    return;
  }
  std::vector<uint8_t> buffer(in.Rest().begin(), in.Rest().end());
  session.SetInformation(informationClass, buffer);
}

void QueryInformation(fuzz::FuzzedSession& session, std::span<const uint8_t> bytes) {
  base::ByteReader in(bytes);
  uint32_t informationClass = 0;
  uint16_t length = 0;
  if (in.ReadU32(informationClass) && in.ReadU16(length)) session.QueryInformation(informationClass, length);
}

void Play(fuzz::FuzzedSession& session, base::ByteReader& in) {
  uint8_t kind = 0;
  std::span<const uint8_t> bytes;
  while (fuzz::ReadRecord(in, kind, bytes)) {
    switch (kind) {
      case server::qxr_kind::kPause: {
        base::ByteReader pause(bytes);
        uint32_t milliseconds = 0;
        if (pause.ReadU32(milliseconds)) session.Advance(std::min(milliseconds, kLongestPauseMs));
        break;
      }
      case kSetInformation:
        SetInformation(session, bytes);
        break;
      case kQueryInformation:
        QueryInformation(session, bytes);
        break;
      default:
        session.Deliver(kind % kDeliveryKinds, bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::ByteReader in(data, size);
  uint8_t settings = 0;
  if (!in.ReadU8(settings)) return 0;
  fuzz::FuzzedSession& session = fuzz::FuzzedSession::Get();
  session.Ensure(settings);
  Play(session, in);
  session.Engine().Poll();
  return 0;
}
