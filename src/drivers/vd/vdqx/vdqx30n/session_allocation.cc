#include "session_allocation.h"

#include <cstring>
#include <new>

#include "protocol/engine_link.h"
#include "protocol/session_context.h"

QxSessionContext* NewSessionContext() {
  const engine::MemoryLibrary* memory = TheEngineLink().Memory();
  void* block = nullptr;
  if (!memory || !memory->allocate ||
      memory->allocate(engine::kMemoryPool, sizeof(QxSessionContext), &block) != engine::status::kSuccess || !block)
    return nullptr;
  std::memset(block, 0, sizeof(QxSessionContext));
  return new (block) QxSessionContext();
}

void DeleteSessionContext(QxSessionContext* session) {
  if (!session) return;
  session->~QxSessionContext();
  const engine::MemoryLibrary* memory = TheEngineLink().Memory();
  if (memory && memory->free) memory->free(engine::kMemoryPool, session);
}
