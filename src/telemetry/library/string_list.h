#pragma once
// A plain-C list of (name, value) texts, so that C code can send telemetry events through a context. The list owns
// zero-terminated copies of its strings, allocated from the C heap. Functions report failure as 0 and never throw.
// One list belongs to one thread at a time.

#include <cstdint>

extern "C" {

struct TelemetryStringListItem {
  char* name;
  char* value;
};

struct TelemetryStringList {
  uint64_t capacity;
  uint64_t count;
  TelemetryStringListItem* items;
};

inline constexpr uint64_t kStringListNotFound = UINT64_MAX;

int StringListReserve(TelemetryStringList** list, uint64_t n);
int StringListSetAt(TelemetryStringList** list, uint64_t index, const char* name, const char* value);
int StringListSet(TelemetryStringList** list, const char* name, const char* value);
uint64_t StringListIndexOf(const TelemetryStringList* list, const char* name);
int StringListAppendAll(TelemetryStringList** destination, const TelemetryStringList* source);
TelemetryStringListItem* StringListBegin(const TelemetryStringList* list);
TelemetryStringListItem* StringListEnd(const TelemetryStringList* list);
void StringListFree(TelemetryStringList** list);
char* StringListDup(const char* text);
void StringListClearRange(TelemetryStringListItem* items, uint64_t from, uint64_t to);
void StringListFreePointer(void** pointer);

}  // extern "C"
