#include "http/HttpError.h"

#include <cstring>

namespace quenlap::http {

void ThrowSocketError(int code, const std::string& text) {
  throw HttpError("Socket Error # " + std::to_string(code) + "\r\n" + text);
}

void ThrowSocketError(int errnoCode) {
  ThrowSocketError(errnoCode, std::string(std::strerror(errnoCode)) + ".");
}

void ThrowMalformed(const std::string& what) {
  throw HttpError("The label server's answer is malformed: " + what);
}

void ThrowConnectionClosed() {
  throw HttpError("Connection Closed Gracefully.");
}

}  // namespace quenlap::http
