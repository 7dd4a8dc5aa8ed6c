#pragma once

#include <cstddef>

namespace quenlap::http {

// Where an answer's bytes come from: a connection, or a test's canned bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes; 0 means the peer closed. Failures and time-outs throw HttpError.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

}  // namespace quenlap::http
