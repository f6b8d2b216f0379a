// The WD and OVNENG information classes, as this engine answers them.

#include <algorithm>
#include <cstring>
#include <string>

#include "engine_impl.h"

namespace engine {

namespace {

constexpr uint32_t kQueryFailed = 1;

template <typename Record>
Record* As(void* buffer, uint32_t length) {
  return buffer && length >= sizeof(Record) ? static_cast<Record*>(buffer) : nullptr;
}

bool Contains(const std::vector<uint32_t>& classes, uint32_t informationClass) {
  return std::find(classes.begin(), classes.end(), informationClass) != classes.end();
}

}  // namespace

uint32_t Engine::Impl::WdQuery(uint32_t informationClass, void* buffer, uint16_t length) {
  {
    const std::lock_guard lock(mutex);
    if (Contains(faults.failingWdQueries, informationClass)) return kQueryFailed;
  }
  switch (informationClass) {
    case wd_class::kChannelNumber: {
      auto* record = As<ChannelQueryRecord>(buffer, length);
      if (!record || !record->name) return kQueryFailed;
      if (std::memcmp(record->name, kGraphicsChannelName, sizeof kGraphicsChannelName - 1) != 0) return kQueryFailed;
      record->channel = kGraphicsChannel;
      return status::kSuccess;
    }
    case wd_class::kChannelByName: {
      auto* record = As<ChannelByNameRecord>(buffer, length);
      if (!record) return kQueryFailed;
      const std::string name(record->name, strnlen(record->name, sizeof record->name));
      record->channel = 0;
      if (name == kGraphicsChannelName) record->channel = kGraphicsChannel;
      const std::lock_guard lock(mutex);
      for (const NeighbourChannel& neighbour : settings.neighbours)
        if (neighbour.name == name) record->channel = neighbour.channel;
      return status::kSuccess;
    }
    case wd_class::kDirectWrite: {
      auto* record = As<DirectWriteQuery>(buffer, length);
      if (!record) return kQueryFailed;
      record->write = kDirectWrite;
      record->secondWord = 0;
      return status::kSuccess;
    }
    case wd_class::kDisplayMode: {
      auto* record = As<DisplayModeRecord>(buffer, length);
      if (!record) return kQueryFailed;
      const std::lock_guard lock(mutex);
      *record = displayMode;
      return status::kSuccess;
    }
    case wd_class::kPositionInfo: {
      auto* record = As<PositionInfo>(buffer, length);
      if (!record) return kQueryFailed;
      const std::lock_guard lock(mutex);
      *record = settings.position;
      return status::kSuccess;
    }
    case wd_class::kTransport: {
      if (!buffer || length < sizeof(uint64_t)) return kQueryFailed;
      const std::lock_guard lock(mutex);
      std::memcpy(buffer, &settings.transportWord, sizeof(uint64_t));
      return status::kSuccess;
    }
    default:
      return kQueryFailed;
  }
}

uint32_t Engine::Impl::WdSet(uint32_t informationClass, void* buffer, uint16_t length) {
  {
    const std::lock_guard lock(mutex);
    if (Contains(faults.failingWdSets, informationClass)) return kQueryFailed;
  }
  switch (informationClass) {
    case wd_class::kDataArrivalHook: {
      auto* record = As<DataArrivalHookRecord>(buffer, length);
      if (!record || !record->hook) return kQueryFailed;
      record->writeContext = this;
      const std::lock_guard lock(mutex);
      hook = *record;
      hookRegistered = true;
      return status::kSuccess;
    }
    case wd_class::kChannelWrite: {
      auto* record = As<ChannelWriteRecord>(buffer, length);
      if (!record || !record->block) return kQueryFailed;
      SendUpstream(upstream_kind::kChannelWrite, std::span(static_cast<const uint8_t*>(record->block), record->length));
      // The block is the engine's from here on.
      Free(record->block);
      return status::kSuccess;
    }
    case wd_class::kUnreliablePath: {
      if (!buffer || length < sizeof(uint32_t)) return kQueryFailed;
      const std::lock_guard lock(mutex);
      std::memcpy(&unreliableFlag, buffer, sizeof unreliableFlag);
      return status::kSuccess;
    }
    case wd_class::kDisplayMode: {
      auto* record = As<DisplayModeRecord>(buffer, length);
      if (!record) return kQueryFailed;
      const std::lock_guard lock(mutex);
      displayMode = *record;
      return status::kSuccess;
    }
    case wd_class::kModeObject:
    case wd_class::kPointerImage: {
      if (!buffer || length < sizeof(uint64_t)) return kQueryFailed;
      const std::lock_guard lock(mutex);
      std::memcpy(informationClass == wd_class::kModeObject ? &modeObject : &pointerImage, buffer, sizeof(uint64_t));
      return status::kSuccess;
    }
    default:
      return kQueryFailed;
  }
}

uint32_t Engine::Impl::EngineQuery(uint32_t informationClass, void* buffer, uint32_t length) {
  switch (informationClass) {
    case engine_class::kDisplayInformation: {
      auto* record = As<DisplayInformation>(buffer, length);
      if (!record) return kQueryFailed;
      const std::lock_guard lock(mutex);
      const MonitorEntry& primary = settings.layout.monitors[std::min(settings.layout.primaryIndex, kMaxMonitors - 1)];
      *record = DisplayInformation{};
      record->width = static_cast<uint32_t>(primary.a.width);
      record->height = static_cast<uint32_t>(primary.a.height);
      record->word24 = record->width;
      record->word28 = record->height;
      record->sessionColourCode = settings.sessionColourCode;
      record->engineColourCode = settings.engineColourCode;
      return status::kSuccess;
    }
    case engine_class::kMonitorLayout: {
      // The length argument is the kind of request; the buffer always holds a whole layout.
      if (!buffer) return kQueryFailed;
      const std::lock_guard lock(mutex);
      std::memcpy(buffer, &settings.layout, sizeof(MonitorLayout));
      return status::kSuccess;
    }
    case engine_class::kCaptureToken: {
      if (!buffer || length == 0) return kQueryFailed;
      const std::lock_guard lock(mutex);
      const size_t size = std::min<size_t>(settings.captureToken.size(), length - 1);
      std::memcpy(buffer, settings.captureToken.data(), size);
      static_cast<char*>(buffer)[size] = 0;
      return settings.captureToken.empty() ? kQueryFailed : status::kSuccess;
    }
    case engine_class::kMonitorInformation:
      return status::kSuccess;
    case engine_class::kNeighbourChannel:
      return NeighbourRequestTo(buffer, length);
    default:
      return kQueryFailed;
  }
}

uint32_t Engine::Impl::EngineSet(uint32_t informationClass, void* buffer, uint32_t length) {
  switch (informationClass) {
    case engine_class::kWindowObject: {
      // The driver passes the object itself in the buffer's place; no buffer clears it.
      const std::lock_guard lock(mutex);
      windowObject = length == sizeof(uint64_t) ? reinterpret_cast<uint64_t>(buffer) : 0;
      return status::kSuccess;
    }
    case engine_class::kPointerCleared: {
      const std::lock_guard lock(mutex);
      pointerImage = 0;
      return status::kSuccess;
    }
    case engine_class::kMonitorInformation:
    case engine_class::kModeUpdateStyle:
      return status::kSuccess;
    case engine_class::kNeighbourChannel:
      return NeighbourRequestTo(buffer, length);
    default:
      return kQueryFailed;
  }
}

uint32_t Engine::Impl::NeighbourRequestTo(void* buffer, uint32_t length) {
  // {u64 channel, u32 request, u32 payload size}, then the payload.
  constexpr uint32_t kHeaderBytes = 16;
  constexpr uint32_t kCaptureRequest = 74;
  constexpr size_t kCaptureTokenAt = 4, kCaptureTokenBytes = 128, kGrantTextAt = 132, kGrantFlagAt = 260;
  if (!buffer || length < kHeaderBytes) return kQueryFailed;
  auto* bytes = static_cast<uint8_t*>(buffer);
  NeighbourRequest request;
  uint32_t size = 0;
  std::memcpy(&request.channel, bytes, sizeof request.channel);
  std::memcpy(&request.request, bytes + 8, sizeof request.request);
  std::memcpy(&size, bytes + 12, sizeof size);
  if (size > length - kHeaderBytes) return kQueryFailed;
  uint8_t* payload = bytes + kHeaderBytes;
  request.payload.assign(payload, payload + size);
  const std::lock_guard lock(mutex);
  neighbourRequests.push_back(request);
  const auto neighbour = std::find_if(settings.neighbours.begin(), settings.neighbours.end(),
                                      [&](const NeighbourChannel& n) { return n.channel == request.channel; });
  if (neighbour == settings.neighbours.end()) return kQueryFailed;
  if (request.request == kCaptureRequest && size >= kGrantFlagAt + sizeof(uint32_t)) {
    const char* token = reinterpret_cast<const char*>(payload + kCaptureTokenAt);
    if (std::string(token, strnlen(token, kCaptureTokenBytes)) == neighbour->captureToken) {
      const size_t textBytes = std::min(neighbour->grantText.size(), kGrantFlagAt - kGrantTextAt - 1);
      std::memcpy(payload + kGrantTextAt, neighbour->grantText.data(), textBytes);
      payload[kGrantTextAt + textBytes] = 0;
      const uint32_t granted = 1;
      std::memcpy(payload + kGrantFlagAt, &granted, sizeof granted);
    }
  }
  return status::kSuccess;
}

uint32_t Engine::Impl::DirectWrite(const void* data, uint16_t length) {
  {
    const std::lock_guard lock(mutex);
    if (faults.directWriteBusyAnswers > 0) {
      --faults.directWriteBusyAnswers;
      return status::kWriteBusy;
    }
  }
  SendUpstream(upstream_kind::kDirectWrite, std::span(static_cast<const uint8_t*>(data), length));
  return status::kSuccess;
}

uint32_t Engine::Impl::EndSession() {
  const std::lock_guard lock(mutex);
  sessionEnded = true;
  return status::kSuccess;
}

void Engine::Impl::ReportError(uint32_t code) {
  const std::lock_guard lock(mutex);
  errorCodes.push_back(code);
}

void Engine::Impl::SendUpstream(uint8_t kind, std::span<const uint8_t> bytes) {
  // Writes from capture threads and the command thread reach the sink one at a time.
  const std::lock_guard lock(upstreamMutex);
  if (settings.upstream) settings.upstream(kind, bytes);
}

uint64_t Engine::Impl::NewObject() {
  const std::lock_guard lock(mutex);
  return nextObject++;
}

}  // namespace engine
