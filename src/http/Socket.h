// A TCP connection to the label server, IPv4, with time-outs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/ByteSource.h"

namespace quenlap::http {

class Socket final : public ByteSource {
 public:
  // Looks `host` up for IPv4 addresses and connects to the first that answers.
  static Socket Connect(const std::string& host, std::uint16_t port,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds readTimeout);

  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  ~Socket();

  void SendAll(std::string_view bytes);
  std::size_t Read(char* buffer, std::size_t size) override;
  // Whether the connection can carry another request: open, and nothing from the peer waiting
  // (a close, a reset, or bytes no request asked for).
  bool Idle() const;

 private:
  Socket(int fd, std::chrono::milliseconds readTimeout) : fd_(fd), readTimeout_(readTimeout) {}
  int fd_ = -1;
  std::chrono::milliseconds readTimeout_;
};

}  // namespace quenlap::http
