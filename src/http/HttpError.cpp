#include "http/HttpError.h"

#include <locale.h>

#include <cstring>

namespace quenlap::http {

void ThrowSocketError(int code, const std::string& text) {
  throw HttpError("Socket Error # " + std::to_string(code) + "\r\n" + text);
}

void ThrowSocketError(int errnoCode) {
  // The system's English text whatever the desk's language: the failure message is the one
  // support looks up, word for word.
  static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t{});
  ThrowSocketError(errnoCode, std::string(strerror_l(errnoCode, english)) + ".");
}

void ThrowMalformed(const std::string& what) {
  throw HttpError("The label server's answer is malformed: " + what);
}

void ThrowConnectionClosed() {
  throw ConnectionClosed();
}

}  // namespace quenlap::http
