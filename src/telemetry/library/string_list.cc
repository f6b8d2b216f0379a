#include "telemetry/library/string_list.h"

#include <cstdlib>
#include <cstring>

#include "base/checked.h"

extern "C" {

int StringListReserve(TelemetryStringList** list, uint64_t n) {
  if (!list) return 0;
  const auto bytes = base::CheckedMul<uint64_t>(n, sizeof(TelemetryStringListItem));
  if (!bytes || (*list && n < (*list)->count)) return 0;
  const bool created = *list == nullptr;
  if (created) {
    *list = static_cast<TelemetryStringList*>(std::calloc(1, sizeof(TelemetryStringList)));
    if (!*list) return 0;
  }
  TelemetryStringList* const target = *list;
  auto* items =
      static_cast<TelemetryStringListItem*>(target->items ? std::realloc(target->items, *bytes ? *bytes : 1)
                                                          : std::calloc(n ? n : 1, sizeof(TelemetryStringListItem)));
  if (!items) {
    if (created) StringListFree(list);
    return 0;
  }
  StringListClearRange(items, target->count, n);
  target->items = items;
  target->capacity = n;
  return 1;
}

int StringListSetAt(TelemetryStringList** list, uint64_t index, const char* name, const char* value) {
  if (!list || !*list || !name || !value) return 0;
  TelemetryStringList* const target = *list;
  if (index > target->count) return 0;
  if (index == target->count && target->count == target->capacity) {
    const uint64_t grown = target->capacity == 0 ? 1 : base::SaturatingMul<uint64_t>(target->capacity, 2);
    if (!StringListReserve(list, grown)) return 0;
  }
  char* const nameCopy = StringListDup(name);
  char* const valueCopy = StringListDup(value);
  if (!nameCopy || !valueCopy) {
    std::free(nameCopy);
    std::free(valueCopy);
    return 0;
  }
  TelemetryStringListItem& item = target->items[index];
  if (index < target->count) {
    std::free(item.name);
    std::free(item.value);
  } else {
    ++target->count;
  }
  item = {nameCopy, valueCopy};
  return 1;
}

int StringListSet(TelemetryStringList** list, const char* name, const char* value) {
  if (!list || !*list || !name) return 0;
  const uint64_t found = StringListIndexOf(*list, name);
  return StringListSetAt(list, found == kStringListNotFound ? (*list)->count : found, name, value);
}

uint64_t StringListIndexOf(const TelemetryStringList* list, const char* name) {
  if (!list || !name) return kStringListNotFound;
  for (uint64_t i = 0; i < list->count; ++i) {
    if (std::strcmp(list->items[i].name, name) == 0) return i;
  }
  return kStringListNotFound;
}

int StringListAppendAll(TelemetryStringList** destination, const TelemetryStringList* source) {
  if (!destination || !*destination || !source) return 0;
  for (uint64_t i = 0; i < source->count; ++i) {
    if (!StringListSet(destination, source->items[i].name, source->items[i].value)) return 0;
  }
  return 1;
}

TelemetryStringListItem* StringListBegin(const TelemetryStringList* list) {
  return list ? list->items : nullptr;
}

TelemetryStringListItem* StringListEnd(const TelemetryStringList* list) {
  return list && list->items ? list->items + list->count : nullptr;
}

void StringListFree(TelemetryStringList** list) {
  if (!list || !*list) return;
  TelemetryStringList* const target = *list;
  for (uint64_t i = 0; i < target->count; ++i) {
    std::free(target->items[i].name);
    std::free(target->items[i].value);
  }
  std::free(target->items);
  std::free(target);
  *list = nullptr;
}

char* StringListDup(const char* text) {
  if (!text) return nullptr;
  const size_t bytes = std::strlen(text) + 1;
  char* const copy = static_cast<char*>(std::malloc(bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

void StringListClearRange(TelemetryStringListItem* items, uint64_t from, uint64_t to) {
  if (!items || from >= to) return;
  std::memset(static_cast<void*>(items + from), 0, (to - from) * sizeof *items);
}

void StringListFreePointer(void** pointer) {
  if (!pointer) return;
  std::free(*pointer);
  *pointer = nullptr;
}

}  // extern "C"
