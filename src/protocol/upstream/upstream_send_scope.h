#pragma once
// A sender's say in how long its thread waits for a busy engine. While a scope lives, SendToServerDirect on that
// thread retries a busy write only as long as keepSending holds, so that whoever stops the sender and waits for it
// (a capture being replaced, the loss-tolerant tick being destroyed) is not held up by a busy channel.

#include <atomic>

class UpstreamSendScope {
 public:
  explicit UpstreamSendScope(const std::atomic<bool>& keepSending);
  ~UpstreamSendScope();
  UpstreamSendScope(const UpstreamSendScope&) = delete;
  UpstreamSendScope& operator=(const UpstreamSendScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// True on a thread whose sender is being stopped.
bool UpstreamSenderStopping();
