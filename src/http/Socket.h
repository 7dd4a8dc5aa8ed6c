// A TCP connection to the label server, IPv6 or IPv4, with time-outs.
#pragma once

#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/HttpError.h"
#include "http/Transport.h"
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

// One address of a host, IPv6 or IPv4, with its port.
struct SocketAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family() const { return address.ss_family; }
};

// The addresses of `host` (a name, or an IPv6 or IPv4 literal) with `port`, IPv6 and IPv4 as the
// resolver orders them, looked up by `lookup` on a helper thread. The resolver waits on its name
// servers as long as the desk's configuration lets it, minutes perhaps: past `timeout` the job
// stops waiting with a socket error and leaves the look-up to end on its own. Throws the socket
// error of a failed look-up.
std::vector<SocketAddress> LookUp(const std::string& host, std::uint16_t port,
                                  std::chrono::milliseconds timeout,
                                  const LookupFunction& lookup = getaddrinfo);

class Socket final : public Transport {
 public:
  // Looks `host` up (giving up after `lookupTimeout`) and connects to the first of its addresses
  // that answers, each tried in turn within `connectTimeout` in all.
  static Socket Connect(const std::string& host, std::uint16_t port,
                        std::chrono::milliseconds lookupTimeout,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds readTimeout,
                        const LookupFunction& lookup = getaddrinfo);

  Socket(Socket&& other) noexcept = default;
  Socket& operator=(Socket&& other) noexcept = default;
  ~Socket() override = default;

  void SetDeadline(std::chrono::steady_clock::time_point deadline) override {
    deadline_ = deadline;
  }
  void SendAll(std::string_view bytes) override;
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Idle() const override;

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
