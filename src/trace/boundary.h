#pragma once
// The one guard at each place where the driver's code meets a caller that cannot take an exception: its exports, the
// driver procedures, the data-arrival hook, timer callbacks and the bodies of its threads. Whatever escapes the body
// is traced under the boundary's name and becomes the boundary's failure answer; nothing unwinds into the engine,
// the system or a thread's start.

#include <type_traits>
#include <utility>

namespace trace {

// Traces the exception being handled as one that reached `boundary`. Called only from a catch block.
void TraceEscapedException(const char* boundary) noexcept;

// body(), or `failure` when it throws.
template <typename Body, typename Result = std::invoke_result_t<Body&>>
requires(!std::is_void_v<Result>) Result AtBoundary(const char* boundary, Result failure, Body&& body)
noexcept {
  try {
    return body();
  } catch (...) {
    TraceEscapedException(boundary);
    return failure;
  }
}

// For boundaries that answer nothing: the caller sees the body end early.
template <typename Body>
requires std::is_void_v<std::invoke_result_t<Body&>>
void AtBoundary(const char* boundary, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    TraceEscapedException(boundary);
  }
}

}  // namespace trace
