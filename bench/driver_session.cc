/*
 * Brings up an engine with the driver loaded and gives it bytes in single deliveries. The
 * constructor does the whole handshake: it loads, opens, attaches the window, reads the cache
 * limits from the module header and plays an INIT built from them. Commands written to the stream
 * reach the engine through the same bounded path as bytes passed in directly. Failures during
 * setup throw, while later driver errors only collect in the engine until a caller asks for them.
 */
#include "driver_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "server/capability_block.h"
#include "win32/debug.h"

namespace bench {

namespace {
// Where the module header says how large a cache the client has, and its largest object.
constexpr size_t kCachePowerOffset = 164;
constexpr size_t kHandlePowerOffset = 166;
constexpr size_t kMaxObjectLengthOffset = 168;
// The hook takes a 16-bit length.
constexpr size_t kMaxArrival = 0xFFFF;
uint32_t sessionsMade = 0;
// The INIT version that carries the server's capabilities, and a profile that lets local processes read surfaces.
constexpr uint8_t kInitWithCapabilities = 3;
constexpr uint32_t kSharedProfile = 1;

void PrintTrace(void*, const char* text) {
  std::fputs(text, stderr);
}

// Reads little-endian, so 00 00 01 00 gives 65536. The top byte is widened to unsigned before the
// shift, since 0x80 or more shifted by 24 would not fit a signed int; at() throws when the offset
// runs past the end.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
         uint32_t{bytes.at(offset + 3)} << 24;
}
}  // namespace

DriverSession::DriverSession(uint32_t width, uint32_t height, const SessionOptions& options) {
  machine_ = std::filesystem::temp_directory_path() /
             ("vdqx-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++sessionsMade));
  // Process ids are reused, so a folder of the same name may be left from an earlier run.
  std::filesystem::remove_all(machine_);
  std::filesystem::create_directories(machine_);
  ::setenv("VDQX_MACHINE", machine_.c_str(), 1);
  // VDQX_BENCH_TRACE=1 shows the driver's traces, for a benchmark whose stream the driver refuses.
  if (std::getenv("VDQX_BENCH_TRACE")) {
    win32::SetDebugListener(&PrintTrace, nullptr);
    win32::SetTraceMask(~0u);
  }
  engine::EngineSettings settings;
  settings.layout = engine::SingleMonitorLayout(width, height);
  settings.upstream = [](uint8_t, std::span<const uint8_t>) {};
  settings.captureToken = options.captureToken;
  engine_ = std::make_unique<engine::Engine>(std::move(settings));
  std::string error;
  if (!engine_->LoadDriver(VDQX_DRIVER_PATH, error)) throw std::runtime_error("the driver does not load: " + error);
  if (engine_->Open() != engine::status::kSuccess) throw std::runtime_error("the session does not open");
  if (!options.withoutWindow) engine_->SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&window_));
  const std::vector<uint8_t> header = engine_->ModuleHeader();
  // Requires 172 bytes, which also covers the two unchecked single-byte reads at 164 and 166.
  if (header.size() < kMaxObjectLengthOffset + 4) throw std::runtime_error("the module header is short");
  // The server takes all the cache that the client offers.
  server::InitParams init;
  init.width = width;
  init.height = height;
  init.cachePower = header[kCachePowerOffset];
  init.handlePower = header[kHandlePowerOffset];
  init.maxObjectLength = U32At(header, kMaxObjectLengthOffset);
  if (!options.captureToken.empty()) {
    init.version = kInitWithCapabilities;
    init.capabilities = server::CapabilityBlock().Profile(kSharedProfile).EndOfFrame().Take();
  }
  stream_.Init(init).EndOfFrame();
  PlayWritten();
  if (Errors() != 0) throw std::runtime_error("the driver refused INIT: " + ErrorText());
}

// The engine is closed and destroyed before its folder goes, and the error_code overload keeps a
// failed removal from throwing out of the destructor.
DriverSession::~DriverSession() {
  engine_->Close();
  engine_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(machine_, ignored);
}

void DriverSession::Play(std::span<const uint8_t> bytes) {
  // 65535 bytes pass and 65536 throw, before anything is delivered.
  if (bytes.size() > kMaxArrival) throw std::runtime_error("more than one arrival can carry");
  engine_->Deliver(engine::arrival_kind::kReliable, bytes);
}

void DriverSession::PlayWritten() {
  // Everything written goes as one arrival, so the size limit applies to the whole batch.
  const std::vector<uint8_t> bytes = stream_.Take();
  Play(bytes);
}

std::string DriverSession::ErrorText() const {
  std::string text;
  // Codes 5 and 7 give "error 5, 7"; no codes give an empty string.
  for (const uint32_t code : engine_->ErrorCodes()) text += (text.empty() ? "error " : ", ") + std::to_string(code);
  return text;
}

size_t DriverSession::Errors() const {
  return engine_->ErrorCodes().size();
}

}  // namespace bench
