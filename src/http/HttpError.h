#pragma once

#include <stdexcept>
#include <string>

namespace quenlap::http {

// A failure of the exchange with the label server; the message is shown to the user as it is.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Socket Error # CODE", CR LF, then a short text for the error.
[[noreturn]] void ThrowSocketError(int code, const std::string& text);
[[noreturn]] void ThrowSocketError(int errnoCode);

// "The label server's answer is malformed: " and what is wrong with it.
[[noreturn]] void ThrowMalformed(const std::string& what);

// The server closed the connection before its answer was complete: "Connection Closed
// Gracefully.".
class ConnectionClosed : public HttpError {
 public:
  ConnectionClosed() : HttpError("Connection Closed Gracefully.") {}
};
[[noreturn]] void ThrowConnectionClosed();

}  // namespace quenlap::http
