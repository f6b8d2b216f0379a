#pragma once
// The driver's traces and debug output as the host shows them: on standard error as they come with --verbose;
// otherwise the last lines are kept, and shown when the driver ends the session, since they hold its error text.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace host {

class Diagnostics {
 public:
  // Becomes the platform's debug listener for the rest of the process and sets the trace mask; the object must
  // outlive every writer, so the host keeps it in static storage.
  explicit Diagnostics(bool verbose);
  ~Diagnostics();
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // Writes the kept lines to standard error (nothing with --verbose, which showed them already).
  void ShowKept();

 private:
  static void Listen(void* context, const char* text);
  void Take(const char* text);

  bool verbose_;
  std::mutex mutex_;
  std::deque<std::string> kept_;
};

}  // namespace host
