// A TCP connection to the label server, IPv4, with time-outs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/ByteSource.h"
#include "http/HttpError.h"

namespace quenlap::http {

// The deadline a socket was given has passed.
class DeadlinePassed : public HttpError {
 public:
  DeadlinePassed() : HttpError("The deadline has passed") {}
};

class Socket final : public ByteSource {
 public:
  // Looks `host` up for IPv4 addresses and connects to the first that answers.
  static Socket Connect(const std::string& host, std::uint16_t port,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds readTimeout);

  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  ~Socket();

  // Sending and reading throw DeadlinePassed once `deadline` is reached, however the peer paces
  // its bytes.
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
  void SendAll(std::string_view bytes);
  std::size_t Read(char* buffer, std::size_t size) override;
  // Whether the connection can carry another request: open, and nothing from the peer waiting
  // (a close, a reset, or bytes no request asked for).
  bool Idle() const;

 private:
  Socket(int fd, std::chrono::milliseconds readTimeout) : fd_(fd), readTimeout_(readTimeout) {}
  int fd_ = -1;
  std::chrono::milliseconds readTimeout_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  // How long to wait for the socket: the time-out, or less when the deadline comes first.
  std::chrono::milliseconds WaitLimit(std::chrono::milliseconds timeout) const;
};

}  // namespace quenlap::http
