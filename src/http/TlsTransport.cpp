/*
 * Wraps a connected Socket in a GnuTLS client session. The constructor loads the system trust
 * store, allows TLS 1.2 and later, and sets SNI and certificate checking for `host`. It routes
 * GnuTLS's I/O through the Socket via Push and Pull, then shakes hands. Exceptions cannot cross
 * GnuTLS's C frames, so the callbacks park what the socket threw in Session::failure and report
 * EIO; Fail rethrows it, and callers see DeadlinePassed or the socket error rather than a generic
 * TLS failure. The Session lives on the heap, so the pointer handed to GnuTLS stays valid.
 */
#include "http/TlsTransport.h"

#include <gnutls/gnutls.h>
#include <sys/types.h>

#include <cerrno>

#include "http/HttpError.h"
#include "rtl/Handles.h"

namespace quenlap::http {

namespace {

[[noreturn]] void ThrowTlsError(int code) {
  throw HttpError(std::string("The secure connection to the label server failed: ") +
                  gnutls_strerror(code));
}

// A host the address names by its IP literal has no name to send.
bool IsIpLiteral(const std::string& host) {
  return host.find(':') != std::string::npos ||
         host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

struct TlsTransport::Session {
  explicit Session(Socket s) : socket(std::move(s)) {}
  Socket socket;
  rtl::UniqueTlsCredentials credentials;
  rtl::UniqueTlsSession tls;
  // GnuTLS is C: what the socket threw waits here while GnuTLS returns, and is thrown again.
  std::exception_ptr failure;

  static ssize_t Push(gnutls_transport_ptr_t self, const void* data, size_t size) {
    auto* session = static_cast<Session*>(self);
    try {
      session->socket.SendAll(std::string_view(static_cast<const char*>(data), size));
      // SendAll either sends every byte or throws, so the whole size is reported.
      return static_cast<ssize_t>(size);
    } catch (...) {
      session->failure = std::current_exception();
      gnutls_transport_set_errno(session->tls.get(), EIO);
      return -1;
    }
  }
  static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t size) {
    auto* session = static_cast<Session*>(self);
    try {
      // A return of 0 is the end of the stream, which GnuTLS takes as the peer's close.
      return static_cast<ssize_t>(session->socket.Read(static_cast<char*>(data), size));
    } catch (...) {
      session->failure = std::current_exception();
      gnutls_transport_set_errno(session->tls.get(), EIO);
      return -1;
    }
  }
  // What the socket threw, else the TLS error `code`.
  [[noreturn]] void Fail(int code) {
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    ThrowTlsError(code);
  }
};

TlsTransport::TlsTransport(Socket socket, const std::string& host)
    : session_(std::make_unique<Session>(std::move(socket))) {
  Session& s = *session_;
  gnutls_certificate_credentials_t credentials = nullptr;
  if (const int rc = gnutls_certificate_allocate_credentials(&credentials); rc < 0) {
    ThrowTlsError(rc);
  }
  s.credentials.reset(credentials);
  // The desk's trust store: what its other programs trust, and nothing of the server's choosing.
  if (const int rc = gnutls_certificate_set_x509_system_trust(credentials); rc < 0) {
    ThrowTlsError(rc);
  }
  gnutls_session_t tls = nullptr;
  if (const int rc = gnutls_init(&tls, GNUTLS_CLIENT); rc < 0) ThrowTlsError(rc);
  // `tls` must be held before the callbacks are installed, because they call
  // gnutls_transport_set_errno on it.
  s.tls.reset(tls);
  const char* where = nullptr;
  if (const int rc = gnutls_set_default_priority_append(
          tls, "-VERS-TLS1.1:-VERS-TLS1.0:-VERS-SSL3.0", &where, 0);
      rc < 0) {
    ThrowTlsError(rc);
  }
  gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, credentials);
  if (!IsIpLiteral(host)) gnutls_server_name_set(tls, GNUTLS_NAME_DNS, host.data(), host.size());
  // Names and IP literals alike are checked against the certificate during the handshake, though
  // only names go out as SNI.
  gnutls_session_set_verify_cert(tls, host.c_str(), 0);
  gnutls_transport_set_ptr(tls, &s);
  gnutls_transport_set_push_function(tls, &Session::Push);
  gnutls_transport_set_pull_function(tls, &Session::Pull);

  int rc;
  do {
    rc = gnutls_handshake(tls);
  } while (rc < 0 && !gnutls_error_is_fatal(rc) && !s.failure);
  if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
    gnutls_datum_t text{};
    gnutls_certificate_verification_status_print(gnutls_session_get_verify_cert_status(tls),
                                                 GNUTLS_CRT_X509, &text, 0);
    std::string reason(reinterpret_cast<const char*>(text.data), text.size);
    gnutls_free(text.data);
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    throw HttpError("The label server's certificate does not verify for " + host +
                    ", so nothing was sent to it. " + reason);
  }
  // Fail rethrows the socket's own failure first, for example DeadlinePassed from the deadline.
  if (rc < 0) s.Fail(rc);
}

TlsTransport::~TlsTransport() = default;

void TlsTransport::SetDeadline(std::chrono::steady_clock::time_point deadline) {
  session_->socket.SetDeadline(deadline);
}

void TlsTransport::SendAll(std::string_view bytes) {
  Session& s = *session_;
  while (!bytes.empty()) {
    const ssize_t n = gnutls_record_send(s.tls.get(), bytes.data(), bytes.size());
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n < 0) s.Fail(static_cast<int>(n));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::size_t TlsTransport::Read(char* buffer, std::size_t size) {
  Session& s = *session_;
  for (;;) {
    const ssize_t n = gnutls_record_recv(s.tls.get(), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    // A socket failure parked by Pull takes precedence over GnuTLS's code.
    if (s.failure) s.Fail(static_cast<int>(n));
    // Many servers close without TLS's closing message: the answer's framing tells whether
    // anything is missing.
    if (n == GNUTLS_E_PREMATURE_TERMINATION) return 0;
    // Other codes that are not fatal are read past.
    if (!gnutls_error_is_fatal(static_cast<int>(n))) continue;
    ThrowTlsError(static_cast<int>(n));
  }
}

bool TlsTransport::Idle() const {
  // Both must hold: no decrypted bytes buffered inside GnuTLS, and nothing arriving at the socket.
  return gnutls_record_check_pending(session_->tls.get()) == 0 && session_->socket.Idle();
}

}  // namespace quenlap::http
