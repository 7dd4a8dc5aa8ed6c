// What carries a request and its answer: a plain connection, or TLS over one.
#pragma once

#include <chrono>
#include <string_view>

#include "http/ByteSource.h"

namespace quenlap::http {

class Transport : public ByteSource {
 public:
  // Sending and reading throw DeadlinePassed once `deadline` is reached, however the peer paces
  // its bytes.
  virtual void SetDeadline(std::chrono::steady_clock::time_point deadline) = 0;
  virtual void SendAll(std::string_view bytes) = 0;
  // Whether the connection can carry another request: open, and nothing from the peer waiting
  // (a close, a reset, or bytes no request asked for).
  virtual bool Idle() const = 0;
};

}  // namespace quenlap::http
