#pragma once
// The built driver loaded by the engine once per fuzzer process, with a session that stays open across inputs.
// Opening a session costs far more than most inputs, so a fuzzer opens one and keeps it while its settings stay the
// same; it is closed and opened again when they change, when the driver has ended the session, and after every
// kInputsPerSession inputs, and each close checks that the driver gave back every block of engine memory and every
// timer.
//
// The machine folder that the driver writes into is made at start and removed when the process ends, however it
// ends: a watcher process waits for the fuzzer's end and removes it, so that a finding leaves nothing behind either.
//
// Linking this library defines LLVMFuzzerInitialize, which starts the session's process.
//   auto& session = fuzz::FuzzedSession::Get();
//   session.Ensure(settings);
//   session.Deliver(0, bytes);

#include <cstdint>
#include <memory>
#include <span>

#include <vector>

#include "base/byte_reader.h"
#include "engine/engine.h"
#include "host_window.h"

namespace fuzz {

// Bits of the settings byte that fuzzers of the driver begin with: three turn on the driver's settings which ignore
// parsing, validation and execution errors, one every trace class of the driver while the input runs.
inline constexpr uint8_t kIgnoreSettingsMask = 0x07;
inline constexpr uint8_t kTraceSetting = 0x08;

// The next record of an input: [u8 kind][u16 length][length bytes]; false at the end or at a record cut short.
inline bool ReadRecord(base::ByteReader& in, uint8_t& kind, std::span<const uint8_t>& bytes) {
  uint16_t length = 0;
  return in.ReadU8(kind) && in.ReadU16(length) && in.ReadBytes(length, bytes);
}

class FuzzedSession {
 public:
  static constexpr uint32_t kInputsPerSession = 200;

  // Makes the machine folder and its watcher and loads the driver. Call it from LLVMFuzzerInitialize, before the
  // fuzzer starts threads, with that function's arguments: the fuzzer's flags gain defaults that suit a driver which
  // runs threads of its own (flags that the command line gives still win).
  static void Start(int* argc, char*** argv);
  static FuzzedSession& Get();

  // A session is open with the settings byte's ignore settings, opened afresh when needed, and tracing as the byte
  // says; true when the session was opened just now.
  bool Ensure(uint8_t settings);
  // Closes the session, if one is open, and aborts unless the driver gave back all it took.
  void Close();

  bool Deliver(uint32_t kind, std::span<const uint8_t> bytes) { return engine_->Deliver(kind, bytes); }
  // Moves the engine's clock, which runs the timers that fall due.
  void Advance(uint32_t milliseconds) { clock_.Advance(milliseconds); }
  // Set- and query-information as the engine calls them: an empty buffer is passed as none.
  void SetInformation(uint32_t informationClass, std::vector<uint8_t>& buffer) {
    engine_->SetInformation(informationClass, buffer.empty() ? nullptr : buffer.data(),
                            static_cast<uint32_t>(buffer.size()));
  }
  void QueryInformation(uint32_t informationClass, uint16_t length) {
    std::vector<uint8_t> buffer(length);
    uint32_t returned = 0;
    engine_->QueryInformation(informationClass, buffer.empty() ? nullptr : buffer.data(), length, &returned);
  }
  engine::Engine& Engine() { return *engine_; }
  host::HostWindow& Window() { return window_; }

 private:
  FuzzedSession();

  engine::ManualClock clock_;
  host::HostWindow window_;
  std::unique_ptr<engine::Engine> engine_;
  bool open_ = false;
  uint8_t settings_ = 0;
  uint32_t inputs_ = 0;
};

}  // namespace fuzz
