// Set-information alone: the engine's set-information and query-information calls, with buffers of every length,
// into a session of the built driver that has passed INIT and draws on the primary surface and two more.
//
// Input: [u8 settings] then records [u8 kind][u16 length][bytes]. Kind modulo 4:
//   0  set-information [u8 class][buffer]; with bit 7 of the class byte, a null buffer of the record's length
//   1  query-information [u8 class][u16 length], into a buffer of exactly that length
//   2  channel data, delivered as it stands, so that the display changes between the calls
//   3  a pause of [u8] milliseconds
// The engine is the driver's trusted caller, so what it hands over as a pointer stays one: the session window's
// class gives the real window, and the event callback's class a real function (with the input's context value).
// Nor does an engine ask for gigabytes of decode ring: the extra size of that class keeps its low 24 bits.
// Bits 0 to 2 of the settings turn on the driver's settings that ignore errors, bit 3 every trace class.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "fuzzed_session.h"
#include "server/recording.h"
#include "server/stream.h"

namespace {

constexpr uint32_t kRecordKinds = 4;
constexpr uint8_t kSet = 0, kQuery = 1, kData = 2;
constexpr uint8_t kNullBuffer = 0x80;
constexpr uint8_t kClassMask = 0x7F;
constexpr uint32_t kEventCallbackClass = 41;
constexpr uint32_t kDecodeRingExtraClass = 42;
constexpr uint32_t kLargestRingExtra = 0x00FFFFFF;

void EventCallback(uint64_t, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

std::vector<uint8_t> OpeningStream() {
  server::InitParams init;
  init.width = 320;
  init.height = 240;
  server::Stream stream;
  stream.Init(init).Fill({0, 0xFF, 0}, {0, 0, 320, 240}).CreateSurface(1, {64, 48}).CreateSurface(2, {16, 16});
  stream.ChangeSurface(1).Fill({0xFF, 0, 0}, {0, 0, 64, 48}).ChangeSurface(0).EndOfFrame();
  return stream.Take();
}

void Set(fuzz::FuzzedSession& session, std::span<const uint8_t> bytes) {
  base::ByteReader in(bytes);
  uint8_t classByte = 0;
  if (!in.ReadU8(classByte)) return;
  const uint32_t informationClass = classByte & kClassMask;
  if (informationClass == engine::driver_class::kSessionWindow) {
    session.Engine().SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&session.Window()));
    return;
  }
  if (classByte & kNullBuffer) {
    session.Engine().SetInformation(informationClass, nullptr, static_cast<uint32_t>(in.Remaining()));
    return;
  }
  std::vector<uint8_t> buffer(in.Rest().begin(), in.Rest().end());
  if (informationClass == kEventCallbackClass && buffer.size() >= sizeof(uint64_t)) {
    const auto function = reinterpret_cast<uint64_t>(&EventCallback);
    std::memcpy(buffer.data(), &function, sizeof function);
  }
  if (informationClass == kDecodeRingExtraClass && buffer.size() >= sizeof(int32_t)) {
    int32_t extra = 0;
    std::memcpy(&extra, buffer.data(), sizeof extra);
    if (extra != -1) extra = static_cast<int32_t>(static_cast<uint32_t>(extra) & kLargestRingExtra);
    std::memcpy(buffer.data(), &extra, sizeof extra);
  }
  session.SetInformation(informationClass, buffer);
}

void Query(fuzz::FuzzedSession& session, std::span<const uint8_t> bytes) {
  base::ByteReader in(bytes);
  uint8_t informationClass = 0;
  uint16_t length = 0;
  if (in.ReadU8(informationClass) && in.ReadU16(length)) session.QueryInformation(informationClass, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::ByteReader in(data, size);
  uint8_t settings = 0;
  if (!in.ReadU8(settings)) return 0;
  fuzz::FuzzedSession& session = fuzz::FuzzedSession::Get();
  if (session.Ensure(settings)) session.Deliver(server::qxr_kind::kReliable, OpeningStream());

  uint8_t kind = 0;
  std::span<const uint8_t> bytes;
  while (fuzz::ReadRecord(in, kind, bytes)) {
    switch (kind % kRecordKinds) {
      case kSet:
        Set(session, bytes);
        break;
      case kQuery:
        Query(session, bytes);
        break;
      case kData:
        session.Deliver(server::qxr_kind::kReliable, bytes);
        break;
      default:
        session.Advance(bytes.empty() ? 0 : bytes[0]);
    }
  }
  session.Engine().Poll();
  return 0;
}
