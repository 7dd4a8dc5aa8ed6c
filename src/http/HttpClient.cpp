#include "http/HttpClient.h"

#include <algorithm>
#include <cerrno>

#include "http/BodyText.h"
#include "http/HttpError.h"
#include "http/TlsTransport.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "uri/Uri.h"

namespace quenlap::http {

namespace {

constexpr std::uint16_t kDefaultPort = 80;
constexpr std::uint16_t kDefaultTlsPort = 443;
constexpr int kMaxRedirects = 3;

// The answers that send a request on to another address, by their Location.
bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Informational answers before the real one: a server sends one or two (100 Continue, 103 Early
// Hints); an endless series is no answer.
constexpr int kMaxInformationalAnswers = 10;
// A server's text (a status line, a redirect's address) becomes part of the job's message: real
// ones are short, and a server's junk is cut.
constexpr std::size_t kMaxServerCharacters = 200;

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

// A server's text as a message shows it: escaped here already, as a NUL would otherwise end the
// message on its way to the user.
std::string ServerText(std::string_view text) {
  return rtl::ShownText(rtl::CutText(text, kMaxServerCharacters));
}

// The status line as the message of a failure.
HttpError StatusFailure(const AnswerHead& head) {
  return HttpError(ServerText(head.statusLine));
}

bool KeepsConnection(const AnswerHead& head) {
  const std::string connection = head.Field("Connection").value_or("");
  if (rtl::ContainsText(connection, "close")) return false;
  // An HTTP/1.0 server closes unless it says otherwise.
  return !head.statusLine.starts_with("HTTP/1.0") || rtl::ContainsText(connection, "keep-alive");
}

}  // namespace

struct HttpClient::Connection {
  Connection(std::unique_ptr<Transport> t, std::string s, std::string h, std::uint16_t p)
      : transport(std::move(t)),
        reader(*transport),
        scheme(std::move(s)),
        host(std::move(h)),
        port(p) {}
  std::unique_ptr<Transport> transport;
  AnswerReader reader;
  std::string scheme;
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

std::string ResolveLocation(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const uri::UriParts parts = uri::SplitUri(base);
  const std::string root = parts.Protocol + "://" + uri::HostInAddress(parts.Host) +
                           (parts.Port.empty() ? "" : ":" + parts.Port);
  if (location.starts_with("//")) return parts.Protocol + ":" + location;
  if (location.starts_with("/")) return root + location;
  if (location.starts_with("?")) return root + parts.Path + parts.Document + location;
  return root + parts.Path + location;
}

std::optional<std::string> HttpClient::Execute(const std::string& address, const BodySink& sink,
                                               const BodyLimit& limit) {
  const auto deadline = std::chrono::steady_clock::now() + RequestDeadline;
  const std::string host = uri::SplitUri(address).Host;
  std::string current = address;
  for (int redirects = 0;; ++redirects) {
    const Outcome outcome = ExecuteOnce(current, sink, limit, deadline);
    if (!outcome.location) return outcome.contentType;
    // Only the label server itself may say where a template or record lies: another host would
    // get the request, and could answer with a label of its own.
    const std::string next = ResolveLocation(current, *outcome.location);
    const uri::UriParts parts = uri::SplitUri(next);
    if (!rtl::SameText(parts.Host, host)) {
      throw HttpError("The label server redirected the request to another host, " +
                      ServerText(uri::HostInAddress(parts.Host)) +
                      ", which Quenlap does not follow.");
    }
    if (redirects == kMaxRedirects) {
      throw HttpError("The label server redirected the request more than " +
                      std::to_string(kMaxRedirects) + " times.");
    }
    current = next;
  }
}

HttpClient::Outcome HttpClient::ExecuteOnce(const std::string& address, const BodySink& sink,
                                            const BodyLimit& limit,
                                            std::chrono::steady_clock::time_point deadline) {
  const uri::UriParts parts = uri::SplitUri(address);
  if (parts.Host.empty()) throw HttpError("A Host is required");
  const std::string scheme = rtl::LowerAscii(parts.Protocol);
  if (scheme != "http" && scheme != "https") {
    throw HttpError(
        "The label server redirected the request to an address Quenlap cannot "
        "reach: " +
        ServerText(address));
  }
  const std::uint16_t defaultPort = scheme == "https" ? kDefaultTlsPort : kDefaultPort;
  std::uint16_t port = defaultPort;
  if (const auto number = rtl::TryStrToInt(parts.Port)) {
    if (*number < 1 || *number > 65535) ThrowSocketError(EINVAL);
    port = static_cast<std::uint16_t>(*number);
  }
  const std::string host = uri::HostInAddress(parts.Host);
  const std::string hostField = port == defaultPort ? host : host + ":" + parts.Port;
  const std::string path = parts.Path + parts.Document;
  const std::string target = parts.Params.empty() ? path : path + "?" + parts.Params;

  if (connection_ && (connection_->scheme != scheme || connection_->host != parts.Host ||
                      connection_->port != port || !connection_->transport->Idle())) {
    Disconnect();
  }
  try {
    if (!connection_) {
      Socket socket = Socket::Connect(parts.Host, port, std::min(LookupTimeout, RequestDeadline),
                                      std::min(ConnectTimeout, RequestDeadline), ReadTimeout);
      socket.SetDeadline(deadline);
      std::unique_ptr<Transport> transport =
          scheme == "https" ? std::unique_ptr<Transport>(
                                  std::make_unique<TlsTransport>(std::move(socket), parts.Host))
                            : std::make_unique<Socket>(std::move(socket));
      connection_ = std::make_unique<Connection>(std::move(transport), scheme, parts.Host, port);
    }
    Transport& transport = *connection_->transport;
    transport.SetDeadline(deadline);
    transport.SendAll(BuildRequest(target, hostField, cookies_.HeaderFor(parts.Host, path)));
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
      return {};
    }
    const bool success = head.status >= 200 && head.status <= 299;
    std::optional<std::string> location;
    if (IsRedirect(head.status)) location = head.Field("Location");
    const BodySink discard = [](std::string_view) {};
    bool delimited;
    try {
      delimited = connection_->reader.ReadBody(head, success ? sink : discard, limit.bytes);
    } catch (const BodyTooLarge&) {
      // A failure's body is thrown away anyway: its status line stays the message.
      if (!success) throw StatusFailure(head);
      throw HttpError(limit.what + " is larger than " + SizeText(limit.bytes));
    } catch (const ConnectionClosed&) {
      if (!success) throw;
      throw HttpError("The label server closed the connection before " +
                      rtl::LowerAscii(limit.what.substr(0, 1)) + limit.what.substr(1) +
                      " was complete.");
    }
    // Bytes beyond the answer mean the two sides disagree on where it ended: start afresh.
    if (!delimited || !KeepsConnection(head) || connection_->reader.HasUnreadBytes()) {
      Disconnect();
    }
    if (location && !location->empty()) return {std::nullopt, std::move(*location)};
    if (!success) throw StatusFailure(head);
    return {head.Field("Content-Type"), std::nullopt};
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
