// Reads HTTP/1.1 answers from a byte source: status line, header fields and the body by its
// framing (chunked, Content-Length, multipart, or up to the close of the connection).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/ByteSource.h"
#include "http/HttpError.h"

namespace quenlap::http {

struct AnswerHead {
  std::string statusLine;
  int status = -1;  // the number after the status line's first blank; -1 when there is none
  std::vector<std::pair<std::string, std::string>> fields;

  // The first field of that name, names compared without regard to case.
  std::optional<std::string> Field(std::string_view name) const;
  std::vector<std::string> Fields(std::string_view name) const;
  // Whether the answer has a body at all (not for 1xx, 204 and 304).
  bool HasBody() const;
  // The body's length by Content-Length; none when absent or not a number. Fields that differ
  // are refused (RFC 9112 6.3): either one could be the truth, and the rest a smuggled answer.
  std::optional<std::uint64_t> ContentLength() const;
};

struct MediaType {
  std::string type;                           // lower case, e.g. "text/html"; empty when absent
  std::map<std::string, std::string> params;  // names in lower case, values unquoted
};
MediaType ParseMediaType(std::string_view contentType);

using BodySink = std::function<void(std::string_view)>;

// A body would pass the limit its reader was given. No byte past the limit reached the sink.
class BodyTooLarge : public HttpError {
 public:
  BodyTooLarge() : HttpError("The label server's answer is too large") {}
};

class AnswerReader {
 public:
  explicit AnswerReader(ByteSource& source) : source_(source) {}

  AnswerHead ReadHead();
  // Passes the body of `head` to `sink` as it arrives, at most `maxBytes` of it in any framing;
  // throws BodyTooLarge before passing more, or as soon as a declared length is larger. Returns
  // false when the body was delimited by the close of the connection, so the connection cannot
  // carry another request.
  bool ReadBody(const AnswerHead& head, const BodySink& sink, std::uint64_t maxBytes);
  // Whether bytes after the last answer wait in the buffer: the connection is then out of step.
  bool HasUnreadBytes() const { return pos_ < buffer_.size(); }

 private:
  bool Fill();
  std::string ReadLine();
  void ReadExactly(std::uint64_t count, const BodySink& sink);
  void ReadChunked(const BodySink& sink);
  void ReadMultipart(const std::string& boundary, const BodySink& sink);
  void ReadToClose(const BodySink& sink);
  std::string_view Buffered() const { return std::string_view(buffer_).substr(pos_); }
  void Consume(std::size_t count, const BodySink* sink);

  ByteSource& source_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::uint64_t bodyRoom_ = 0;  // what the body being read may still pass to its sink
};

}  // namespace quenlap::http
