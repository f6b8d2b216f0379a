#pragma once
// QxProtocolMutex: the one process-wide, non-recursive mutex of the protocol engine. It is held around every command
// handler but INIT's. Code that handlers reach must never take it again: a capability update, which handlers send,
// sends without it.
//
// Lock order, the one place it is written down (take them top to bottom, never upwards):
//   1. a session's dispatchMutex (one buffer of that session is dispatched at a time; recursive for the
//      loss-tolerant payload, which re-enters the dispatcher on the same thread)
//   2. the loss-tolerant component's lock
//   3. QxProtocolMutex
//   4. a display's recursive lock
// For surface sharing: the shared-surface server's main lock, then the AppShare lock, then a display's lock.

#include <mutex>

std::mutex& QxProtocolMutex();
