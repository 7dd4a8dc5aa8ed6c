// TLS 1.2 or later over a connection, the server's certificate verified against the desk's trust
// store for the host the address names.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "http/Socket.h"
#include "http/Transport.h"

namespace quenlap::http {

class TlsTransport final : public Transport {
 public:
  // Shakes hands with the server at the other end of `socket`, by the socket's deadline. Fails
  // with HttpError naming what went wrong: a certificate that does not verify, or the handshake.
  TlsTransport(Socket socket, const std::string& host);
  ~TlsTransport() override;

  void SetDeadline(std::chrono::steady_clock::time_point deadline) override;
  void SendAll(std::string_view bytes) override;
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Idle() const override;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace quenlap::http
