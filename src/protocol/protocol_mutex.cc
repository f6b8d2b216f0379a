#include "protocol/protocol_mutex.h"

std::mutex& QxProtocolMutex() {
  static std::mutex mutex;
  return mutex;
}
