#include "performance_counters.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "protocol/session_context.h"
#include "trace/trace.h"
#include "win32/perf_counters.h"
#include "win32/process.h"

namespace {

GUID kProviderGuid{0x1886a7bd, 0x0b15, 0x4cc2, {0xbb, 0xff, 0xf5, 0xf0, 0x1e, 0x9a, 0xe1, 0x03}};
constexpr GUID kCounterSetGuid{0xae21751e, 0x4c08, 0x4b76, {0xa6, 0x74, 0x7f, 0x29, 0x23, 0xd4, 0x22, 0xc8}};

// The counter set's name and description, which the machine's manifest carries; the provider registers it by GUID.
constexpr char kCounterSetName[] = "OrvaneYRAGraphics";
constexpr char kCounterSetDescription[] = " Orvane YRA Graphics Counters";
constexpr char kInstanceNameFormat[] = "quillex_%d";
constexpr size_t kInstanceNameCharacters = 256;

struct CounterDescription {
  ULONG id;
  const char* name;  // also its help text
  QxCounter word;
  LONG scale;  // the default scale, as a power of ten
};

// In the order of their ids; from id 10 on they do not follow the order of the words.
constexpr std::array<CounterDescription, kQxCounterCount> kCounters{{
    {1, "FrameCount", QxCounter::kFrameCount, -2},
    {2, "H264ByteCount", QxCounter::kH264ByteCount, -5},
    {3, "CachedByteCount", QxCounter::kCachedByteCount, -5},
    {4, "FPS", QxCounter::kFps, 0},
    {5, "FPS Limit", QxCounter::kFpsLimit, 0},
    {6, "Total Frame Time", QxCounter::kTotalFrameTime, 0},
    {7, "Decode Time (RLE)", QxCounter::kDecodeTimeRle, 0},
    {8, "Decode Time (JPEG)", QxCounter::kDecodeTimeJpeg, 0},
    {9, "Decode Time (H264)", QxCounter::kDecodeTimeH264, 0},
    {10, "Render Time", QxCounter::kRenderTime, 0},
    {11, "Flush Time", QxCounter::kFlushTime, 0},
    {12, "Decode Time (H265)", QxCounter::kDecodeTimeH265, 0},
    {13, "Decode Time (AV1)", QxCounter::kDecodeTimeAv1, 0},
}};

struct CounterSetDescription {
  PERF_COUNTERSET_INFO set;
  PERF_COUNTER_INFO counters[kQxCounterCount];
};

CounterSetDescription MakeDescription() {
  CounterSetDescription description{};
  description.set.CounterSetGuid = kCounterSetGuid;
  description.set.ProviderGuid = kProviderGuid;
  description.set.NumCounters = kQxCounterCount;
  description.set.InstanceType = PERF_COUNTERSET_MULTI_INSTANCES;
  for (size_t i = 0; i < kCounters.size(); ++i) {
    PERF_COUNTER_INFO& info = description.counters[i];
    info.CounterId = kCounters[i].id;
    info.Type = PERF_COUNTER_RAWCOUNT;
    info.Attrib = PERF_ATTRIB_BY_REFERENCE;
    info.Size = sizeof(uint32_t);
    info.DetailLevel = PERF_DETAIL_NOVICE;
    info.Scale = kCounters[i].scale;
    info.Offset = static_cast<ULONG>(i * sizeof(uint32_t));
  }
  return description;
}

HANDLE g_provider = nullptr;
PPERF_COUNTERSET_INSTANCE g_instance = nullptr;

std::u16string InstanceName() {
  char narrow[kInstanceNameCharacters];
  std::snprintf(narrow, sizeof narrow, kInstanceNameFormat, static_cast<int>(GetCurrentProcessId()));
  return std::u16string(narrow, narrow + std::strlen(narrow));
}

}  // namespace

void StartPerformanceCounters() {
  PERF_PROVIDER_CONTEXT context{};
  context.ContextSize = sizeof context;
  if (PerfStartProviderEx(&kProviderGuid, &context, &g_provider) != ERROR_SUCCESS) {
    DVQ_TRACE(DVQ_ERROR, "StartPerformanceCounters: no provider for %s (%s)", kCounterSetName, kCounterSetDescription);
    g_provider = nullptr;
    return;
  }
  CounterSetDescription description = MakeDescription();
  if (PerfSetCounterSetInfo(g_provider, &description.set, sizeof description) != ERROR_SUCCESS) {
    DVQ_TRACE(DVQ_ERROR, "StartPerformanceCounters: the counter set was refused");
    PerfStopProvider(g_provider);
    g_provider = nullptr;
    return;
  }
  const std::u16string name = InstanceName();
  g_instance = PerfCreateInstance(g_provider, &kCounterSetGuid, name.c_str(), 0);
  if (!g_instance) DVQ_TRACE(DVQ_ERROR, "StartPerformanceCounters: no instance (error %u)", GetLastError());
}

void BindPerformanceCounters(QxSessionContext& session) {
  if (!g_provider || !g_instance) return;
  for (const CounterDescription& counter : kCounters) {
    void* word = &session.performanceCounters[static_cast<uint32_t>(counter.word)];
    if (PerfSetCounterRefValue(g_provider, g_instance, counter.id, word) != ERROR_SUCCESS)
      DVQ_TRACE(DVQ_ERROR, "BindPerformanceCounters: counter %s not bound", counter.name);
  }
}

void StopPerformanceCounters() {
  if (g_instance) {
    const ULONG result = PerfDeleteInstance(g_provider, g_instance);
    DVQ_TRACE(DVQ_INFO, "StopPerformanceCounters: instance deleted (%u)", result);
  }
  if (g_provider) {
    PerfStopProvider(g_provider);
    g_provider = nullptr;
  }
}
