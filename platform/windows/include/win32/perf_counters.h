#pragma once
// Performance counters through the version-2 provider interface. A provider's counter sets and instances are kept
// in the machine's folder (perf/), one file per instance mapped into the provider's memory, so that any process of
// the machine can read them. Counters published by reference are copied into that file by the provider's sampler
// every kCounterSampleMilliseconds; a reader in the provider's own process reads them live.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "win32/types.h"

using LPGUID = GUID*;
using LPCGUID = const GUID*;

// Counter types (the subset of winperf.h that providers use here).
inline constexpr DWORD PERF_COUNTER_RAWCOUNT = 0x00010000;
inline constexpr DWORD PERF_COUNTER_LARGE_RAWCOUNT = 0x00010100;
inline constexpr DWORD PERF_COUNTER_COUNTER = 0x10410400;
inline constexpr DWORD PERF_COUNTER_BULK_COUNT = 0x10410500;

// Counter attributes.
inline constexpr ULONGLONG PERF_ATTRIB_BY_REFERENCE = 0x0000000000000001;
inline constexpr ULONGLONG PERF_ATTRIB_NO_DISPLAYABLE = 0x0000000000000002;
inline constexpr ULONGLONG PERF_ATTRIB_NO_GROUP_SEPARATOR = 0x0000000000000004;
inline constexpr ULONGLONG PERF_ATTRIB_DISPLAY_AS_REAL = 0x0000000000000008;
inline constexpr ULONGLONG PERF_ATTRIB_DISPLAY_AS_HEX = 0x0000000000000010;

inline constexpr DWORD PERF_DETAIL_NOVICE = 100;
inline constexpr DWORD PERF_DETAIL_ADVANCED = 200;

// Instance types of a counter set.
inline constexpr ULONG PERF_COUNTERSET_SINGLE_INSTANCE = 0;
inline constexpr ULONG PERF_COUNTERSET_MULTI_INSTANCES = 2;
inline constexpr ULONG PERF_COUNTERSET_SINGLE_AGGREGATE = 4;
inline constexpr ULONG PERF_COUNTERSET_MULTI_AGGREGATE = 6;

inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

using PERFLIBREQUEST = ULONG (*)(ULONG requestCode, PVOID buffer, ULONG bufferSize);
using PERF_MEM_ALLOC = LPVOID (*)(SIZE_T allocSize, LPVOID context);
using PERF_MEM_FREE = void (*)(LPVOID buffer, LPVOID context);

struct PERF_PROVIDER_CONTEXT {
  DWORD ContextSize;
  DWORD Reserved;
  PERFLIBREQUEST ControlCallback;
  PERF_MEM_ALLOC MemAllocRoutine;
  PERF_MEM_FREE MemFreeRoutine;
  LPVOID pMemContext;
};
using PPERF_PROVIDER_CONTEXT = PERF_PROVIDER_CONTEXT*;
static_assert(sizeof(PERF_PROVIDER_CONTEXT) == 40);

// A counter set's description: this header, then NumCounters PERF_COUNTER_INFO records.
struct PERF_COUNTERSET_INFO {
  GUID CounterSetGuid;
  GUID ProviderGuid;
  ULONG NumCounters;
  ULONG InstanceType;
};
using PPERF_COUNTERSET_INFO = PERF_COUNTERSET_INFO*;
static_assert(sizeof(PERF_COUNTERSET_INFO) == 40);

struct PERF_COUNTER_INFO {
  ULONG CounterId;
  ULONG Type;
  ULONGLONG Attrib;
  ULONG Size;
  ULONG DetailLevel;
  LONG Scale;
  ULONG Offset;
};
using PPERF_COUNTER_INFO = PERF_COUNTER_INFO*;
static_assert(sizeof(PERF_COUNTER_INFO) == 32);

// The head of an instance's block; the counters' data follows at their offsets from the end of the name.
struct PERF_COUNTERSET_INSTANCE {
  GUID CounterSetGuid;
  ULONG dwSize;
  ULONG InstanceId;
  ULONG InstanceNameOffset;
  ULONG InstanceNameSize;
};
using PPERF_COUNTERSET_INSTANCE = PERF_COUNTERSET_INSTANCE*;
static_assert(sizeof(PERF_COUNTERSET_INSTANCE) == 32);

inline constexpr size_t kPerfInstanceNameMaxCharacters = 256;

extern "C" {
VDQX_PLATFORM_API ULONG PerfStartProviderEx(LPGUID providerGuid, PPERF_PROVIDER_CONTEXT providerContext,
                                            HANDLE* provider);
VDQX_PLATFORM_API ULONG PerfStopProvider(HANDLE provider);
VDQX_PLATFORM_API ULONG PerfSetCounterSetInfo(HANDLE provider, PPERF_COUNTERSET_INFO counterSet, ULONG size);
VDQX_PLATFORM_API PPERF_COUNTERSET_INSTANCE PerfCreateInstance(HANDLE provider, LPCGUID counterSetGuid, LPCWSTR name,
                                                               ULONG id);
VDQX_PLATFORM_API ULONG PerfDeleteInstance(HANDLE provider, PPERF_COUNTERSET_INSTANCE instance);
VDQX_PLATFORM_API ULONG PerfSetCounterRefValue(HANDLE provider, PPERF_COUNTERSET_INSTANCE instance, ULONG counterId,
                                               PVOID address);
}

namespace win32 {

inline constexpr DWORD kCounterSampleMilliseconds = 50;

// One instance as a reader sees it: the counters' values by counter id (unset counters read 0).
struct CounterInstanceReading {
  GUID providerGuid{};
  GUID counterSetGuid{};
  std::u16string instanceName;
  ULONG instanceId = 0;
  DWORD processId = 0;
  std::map<ULONG, ULONGLONG> values;
};

// Reads a published instance of the machine by counter set and instance name; nothing when there is none.
VDQX_PLATFORM_API std::optional<CounterInstanceReading> ReadCounterInstance(const GUID& counterSet,
                                                                            const std::u16string& instanceName);

}  // namespace win32
