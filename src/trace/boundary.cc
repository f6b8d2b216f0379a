#include "trace/boundary.h"

#include <exception>
#include <new>

#include "trace/trace.h"

namespace trace {

namespace {
void TraceCurrentException(const char* boundary) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    DVQ_TRACE(DVQ_ERROR, "%s: out of memory", boundary);
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "%s: %s", boundary, error.what());
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "%s: an exception of unknown type", boundary);
  }
}
}  // namespace

void TraceEscapedException(const char* boundary) noexcept {
  // A listener of the trace may need memory too; when it throws, the line is lost rather than the process.
  try {
    TraceCurrentException(boundary);
  } catch (...) {
  }
}

}  // namespace trace
