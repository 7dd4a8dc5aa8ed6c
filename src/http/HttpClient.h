// A blocking HTTP/1.1 client for the label server: GET only, over plain HTTP or TLS, redirects
// followed on the same host only, no proxy, cookies kept for the client's life, and request bytes
// exactly as the label server's clients have always sent.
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

// The most a request's body may hold, and what the body is, for the message when it holds more:
// "WHAT is larger than SIZE".
struct BodyLimit {
  std::uint64_t bytes;
  std::string what;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();

  // GETs `address` (http or https) and passes the body of a successful answer to `sink`, never
  // more than `limit.bytes` of it. A redirect to the same host, on any port and by either scheme,
  // is followed up to three times. Fails with HttpError: "A Host is required", a socket error,
  // "Connection Closed Gracefully.", a body cut short, "Read timed out.", a TLS failure, a
  // redirect elsewhere, the limit's or the deadline's message, or the status line of an answer
  // that is not a success.
  void Get(const std::string& address, const BodySink& sink, const BodyLimit& limit);
  // GETs `address` and returns the body as text (UTF-8).
  std::string Get(const std::string& address, const BodyLimit& limit);

  // The resolver may wait on silent name servers far longer than any of these.
  std::chrono::milliseconds LookupTimeout{10000};
  std::chrono::milliseconds ConnectTimeout{30000};
  std::chrono::milliseconds ReadTimeout{60000};
  // Everything one request takes, however the server paces its bytes.
  std::chrono::milliseconds RequestDeadline{std::chrono::minutes(2)};

 private:
  // Returns the Content-Type of the successful answer.
  std::optional<std::string> Execute(const std::string& address, const BodySink& sink,
                                     const BodyLimit& limit);
  // One request: the successful answer's Content-Type, or where a redirect sends it.
  struct Outcome {
    std::optional<std::string> contentType;
    std::optional<std::string> location;
  };
  Outcome ExecuteOnce(const std::string& address, const BodySink& sink, const BodyLimit& limit,
                      std::chrono::steady_clock::time_point deadline);
  void Disconnect();

  struct Connection;
  std::unique_ptr<Connection> connection_;
  CookieJar cookies_;
};

// `location`, as a redirect from `base` names it, as a whole address.
std::string ResolveLocation(const std::string& base, const std::string& location);

// The request the client sends for `target` (path, document and query): request line, Host,
// Accept, User-Agent and Cookie when given, each line ending in CR LF.
std::string BuildRequest(const std::string& target, const std::string& hostField,
                         const std::string& cookie);

}  // namespace quenlap::http
