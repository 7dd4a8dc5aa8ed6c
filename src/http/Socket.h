// A TCP connection to the label server, IPv4, with time-outs.
#pragma once

#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/ByteSource.h"
#include "http/HttpError.h"
#include "rtl/Handles.h"

namespace quenlap::http {

// The deadline a socket was given has passed.
class DeadlinePassed : public HttpError {
 public:
  DeadlinePassed() : HttpError("The deadline has passed") {}
};

// A host-name look-up with getaddrinfo's arguments and result.
using LookupFunction = std::function<int(const char* host, const char* service,
                                         const addrinfo* hints, addrinfo** found)>;

// The IPv4 addresses of `host` with `port`, looked up by `lookup` on a helper thread. The
// resolver waits on its name servers as long as the desk's configuration lets it, minutes
// perhaps: past `timeout` the job stops waiting with a socket error and leaves the look-up to end
// on its own. Throws the socket error of a failed look-up.
std::vector<sockaddr_in> LookUpIPv4(const std::string& host, std::uint16_t port,
                                    std::chrono::milliseconds timeout,
                                    const LookupFunction& lookup = getaddrinfo);

class Socket final : public ByteSource {
 public:
  // Looks `host` up for IPv4 addresses (giving up after `lookupTimeout`) and connects to the
  // first that answers.
  static Socket Connect(const std::string& host, std::uint16_t port,
                        std::chrono::milliseconds lookupTimeout,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds readTimeout);

  Socket(Socket&& other) noexcept = default;
  Socket& operator=(Socket&& other) noexcept = default;
  ~Socket() override = default;

  // Sending and reading throw DeadlinePassed once `deadline` is reached, however the peer paces
  // its bytes.
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
  void SendAll(std::string_view bytes);
  std::size_t Read(char* buffer, std::size_t size) override;
  // Whether the connection can carry another request: open, and nothing from the peer waiting
  // (a close, a reset, or bytes no request asked for).
  bool Idle() const;

 private:
  Socket(rtl::UniqueFd fd, std::chrono::milliseconds readTimeout)
      : fd_(std::move(fd)), readTimeout_(readTimeout) {}
  rtl::UniqueFd fd_;
  std::chrono::milliseconds readTimeout_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  // How long to wait for the socket: the time-out, or less when the deadline comes first.
  std::chrono::milliseconds WaitLimit(std::chrono::milliseconds timeout) const;
};

}  // namespace quenlap::http
