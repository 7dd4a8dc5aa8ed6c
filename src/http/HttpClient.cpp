#include "http/HttpClient.h"

#include <algorithm>
#include <cerrno>

#include "http/BodyText.h"
#include "http/HttpError.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "uri/Uri.h"

namespace quenlap::http {

namespace {

constexpr std::uint16_t kDefaultPort = 80;
// Informational answers before the real one: a server sends one or two (100 Continue, 103 Early
// Hints); an endless series is no answer.
constexpr int kMaxInformationalAnswers = 10;
// A status line becomes the job's message: a real one is short, and a server's junk is cut.
constexpr std::size_t kMaxStatusCharacters = 200;

// Request text goes out as ASCII: every character above U+007F becomes "?". Control characters,
// which would end the request line early and let a link write header lines of its own, go out
// percent-encoded.
std::string ToRequestText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = rtl::NextCharacter(text, pos);
    if (c > 0x7F) {
      out += '?';
    } else if (c < 0x20 || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// "16 MiB" for whole mebibytes, else the bytes.
std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The status line as the message of a failure: escaped here already, as a NUL would otherwise end
// the message on its way to the user.
HttpError StatusFailure(const AnswerHead& head) {
  return HttpError(rtl::ShownText(rtl::CutText(head.statusLine, kMaxStatusCharacters)));
}

bool KeepsConnection(const AnswerHead& head) {
  const std::string connection = head.Field("Connection").value_or("");
  if (rtl::ContainsText(connection, "close")) return false;
  // An HTTP/1.0 server closes unless it says otherwise.
  return !head.statusLine.starts_with("HTTP/1.0") || rtl::ContainsText(connection, "keep-alive");
}

}  // namespace

struct HttpClient::Connection {
  Connection(Socket s, std::string h, std::uint16_t p)
      : socket(std::move(s)), reader(socket), host(std::move(h)), port(p) {}
  Socket socket;
  AnswerReader reader;
  std::string host;
  std::uint16_t port;
};

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

void HttpClient::Disconnect() {
  connection_.reset();
}

std::string BuildRequest(const std::string& target, const std::string& hostField,
                         const std::string& cookie) {
  std::string request = "GET " + ToRequestText(target) + " HTTP/1.1\r\n";
  request += "Host: " + ToRequestText(hostField) + "\r\n";
  request += "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
  request += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  if (!cookie.empty()) request += "Cookie: " + ToRequestText(cookie) + "\r\n";
  return request + "\r\n";
}

std::optional<std::string> HttpClient::Execute(const std::string& address, const BodySink& sink,
                                               const BodyLimit& limit) {
  const auto deadline = std::chrono::steady_clock::now() + RequestDeadline;
  const uri::UriParts parts = uri::SplitUri(address);
  if (parts.Host.empty()) throw HttpError("A Host is required");

  std::uint16_t port = kDefaultPort;
  if (const auto number = rtl::TryStrToInt(parts.Port)) {
    if (*number < 1 || *number > 65535) ThrowSocketError(EINVAL);
    port = static_cast<std::uint16_t>(*number);
  }
  const std::string hostField = port == kDefaultPort ? parts.Host : parts.Host + ":" + parts.Port;
  const std::string path = parts.Path + parts.Document;
  const std::string target = parts.Params.empty() ? path : path + "?" + parts.Params;

  if (connection_ && (connection_->host != parts.Host || connection_->port != port ||
                      !connection_->socket.Idle())) {
    Disconnect();
  }
  try {
    if (!connection_) {
      connection_ = std::make_unique<Connection>(
          Socket::Connect(parts.Host, port, std::min(LookupTimeout, RequestDeadline),
                          std::min(ConnectTimeout, RequestDeadline), ReadTimeout),
          parts.Host, port);
    }
    connection_->socket.SetDeadline(deadline);
    connection_->socket.SendAll(
        BuildRequest(target, hostField, cookies_.HeaderFor(parts.Host, path)));
    AnswerHead head;
    for (int informational = 0;; ++informational) {
      if (informational > kMaxInformationalAnswers) {
        ThrowMalformed("too many informational answers come before it");
      }
      head = connection_->reader.ReadHead();
      for (const std::string& value : head.Fields("Set-Cookie")) {
        cookies_.Store(value, parts.Host, path);
      }
      if (head.status < 100 || head.status >= 200 || head.status == 101) break;
    }
    if (head.status == 101) {  // the connection now speaks another protocol
      Disconnect();
      return std::nullopt;
    }
    const bool success = head.status >= 200 && head.status <= 299;
    const BodySink discard = [](std::string_view) {};
    bool delimited;
    try {
      delimited = connection_->reader.ReadBody(head, success ? sink : discard, limit.bytes);
    } catch (const BodyTooLarge&) {
      // A failure's body is thrown away anyway: its status line stays the message.
      if (!success) throw StatusFailure(head);
      throw HttpError(limit.what + " is larger than " + SizeText(limit.bytes));
    }
    // Bytes beyond the answer mean the two sides disagree on where it ended: start afresh.
    if (!delimited || !KeepsConnection(head) || connection_->reader.HasUnreadBytes()) {
      Disconnect();
    }
    if (!success) throw StatusFailure(head);
    return head.Field("Content-Type");
  } catch (const DeadlinePassed&) {
    Disconnect();
    throw HttpError("The label server took longer than " + rtl::DurationText(RequestDeadline) +
                    " to answer");
  } catch (...) {
    // After a failure the connection's state is unknown: never reuse it.
    Disconnect();
    throw;
  }
}

void HttpClient::Get(const std::string& address, const BodySink& sink, const BodyLimit& limit) {
  Execute(address, sink, limit);
}

std::string HttpClient::Get(const std::string& address, const BodyLimit& limit) {
  std::string body;
  const auto contentType = Execute(
      address, [&](std::string_view bytes) { body.append(bytes); }, limit);
  return BodyToText(body, contentType);
}

}  // namespace quenlap::http
