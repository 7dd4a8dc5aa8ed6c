// A blocking HTTP/1.1 client for the label server: GET only, no redirects, no proxy, cookies kept
// for the client's life, and request bytes exactly as the label server's clients have always sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/AnswerReader.h"
#include "http/CookieJar.h"
#include "http/Socket.h"

namespace quenlap::http {

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();

  // GETs `address` and passes the body of a successful answer to `sink`. Fails with HttpError:
  // "A Host is required", a socket error, "Connection Closed Gracefully.", "Read timed out.", or
  // the status line of an answer that is not a success.
  void Get(const std::string& address, const BodySink& sink);
  // GETs `address` and returns the body as text (UTF-8).
  std::string Get(const std::string& address);

  std::chrono::milliseconds ConnectTimeout{30000};
  std::chrono::milliseconds ReadTimeout{60000};

 private:
  // Returns the Content-Type of the successful answer.
  std::optional<std::string> Execute(const std::string& address, const BodySink& sink);
  void Disconnect();

  struct Connection;
  std::unique_ptr<Connection> connection_;
  CookieJar cookies_;
};

// The request the client sends for `target` (path, document and query): request line, Host,
// Accept, User-Agent and Cookie when given, each line ending in CR LF.
std::string BuildRequest(const std::string& target, const std::string& hostField,
                         const std::string& cookie);

}  // namespace quenlap::http
