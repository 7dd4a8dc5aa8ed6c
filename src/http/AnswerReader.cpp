/*
 * Parses an HTTP answer from source_ into a status and fields, then streams its body to a sink.
 * Unread bytes sit in buffer_ from pos_ on. Fill drops the consumed prefix before appending a
 * read, and Consume advances pos_ while charging body bytes against bodyRoom_, which ReadBody sets
 * from maxBytes. ReadBody picks the framing in order: chunked, then Content-Length, then a
 * multipart boundary, and otherwise reads until the connection closes. Bytes buffered past the
 * head are the body's first bytes.
 */
#include "http/AnswerReader.h"

#include <algorithm>
#include <cstdint>

#include "http/HttpError.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace quenlap::http {

namespace {

// Bounds on what a label server may send before its body: generous for any real server, and they
// keep a broken one from filling memory.
constexpr std::size_t kMaxLineLength = 64 * 1024;
constexpr std::size_t kMaxFields = 500;
// A stray CR LF after a body is tolerated (RFC 9112 2.2); a stream of them is not an answer.
constexpr int kMaxEmptyLinesBeforeStatus = 8;

using rtl::TrimBlanks;

// Takes the word after the first blank as the code; -1 when there is none or it is not one to
// three digits. Example: "HTTP/1.1 404 Not Found" gives 404.
int StatusOf(std::string_view statusLine) {
  const std::size_t blank = statusLine.find(' ');
  if (blank == std::string_view::npos) return -1;
  std::string_view rest = statusLine.substr(blank + 1);
  rest = rest.substr(0, rest.find(' '));
  if (rest.empty() || rest.size() > 3 ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  return std::stoi(std::string(rest));
}

}  // namespace

std::optional<std::string> AnswerHead::Field(std::string_view name) const {
  for (const auto& [n, v] : fields) {
    if (rtl::SameText(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> AnswerHead::Fields(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : fields) {
    if (rtl::SameText(n, name)) values.push_back(v);
  }
  return values;
}

std::optional<std::uint64_t> AnswerHead::ContentLength() const {
  // "Content-Length: 5, 5" and repeated fields with one value are one length.
  std::optional<std::string> value;
  for (const std::string& field : Fields("Content-Length")) {
    std::string_view rest = field;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view item = TrimBlanks(rest.substr(0, comma));
      // Every comma-separated item must equal the first one seen, so "5, 6" throws.
      if (value && *value != item) ThrowMalformed("it has differing Content-Length fields");
      value = std::string(item);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // At most 18 digits, so stoull cannot overflow. An absent, empty or non-numeric length gives no
  // value, and ReadBody then tries the other framings.
  if (!value || value->empty() || value->size() > 18 ||
      !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoull(*value);
}

bool AnswerHead::HasBody() const {
  // Informational (1xx), 204 and 304 answers have no body whatever their fields say; an unparsed
  // status of -1 counts as having one.
  return !((status >= 100 && status < 200) || status == 204 || status == 304);
}

MediaType ParseMediaType(std::string_view contentType) {
  MediaType media;
  std::size_t semi = contentType.find(';');
  media.type = rtl::LowerAscii(TrimBlanks(contentType.substr(0, semi)));
  while (semi != std::string_view::npos) {
    contentType.remove_prefix(semi + 1);
    std::string_view param = contentType;
    // A quoted value may hold ";".
    std::size_t end = 0;
    bool quoted = false;
    for (; end < param.size(); ++end) {
      if (param[end] == '"') quoted = !quoted;
      if (param[end] == ';' && !quoted) break;
    }
    // The next unquoted ";" becomes semi, so the loop's remove_prefix skips past it; npos ends the
    // loop after this parameter.
    semi = end < param.size() ? end : std::string_view::npos;
    param = param.substr(0, end);
    const std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    std::string value(TrimBlanks(param.substr(eq + 1)));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // emplace keeps the first value when a parameter name repeats.
    media.params.emplace(rtl::LowerAscii(TrimBlanks(param.substr(0, eq))), value);
  }
  return media;
}

bool AnswerReader::Fill() {
  // Returns false only when Read gives 0 bytes, at the end of the stream.
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[16384];
  const std::size_t n = source_.Read(chunk, sizeof chunk);
  buffer_.append(chunk, n);
  return n > 0;
}

void AnswerReader::Consume(std::size_t count, const BodySink* sink) {
  if (sink && count > 0) {
    // Only body bytes, passed with a sink, count against bodyRoom_; head lines pass a null sink.
    if (count > bodyRoom_) throw BodyTooLarge();
    bodyRoom_ -= count;
    (*sink)(Buffered().substr(0, count));
  }
  pos_ += count;
}

std::string AnswerReader::ReadLine() {
  for (std::size_t scanned = 0;;) {
    const std::string_view data = Buffered();
    const std::size_t lf = data.find('\n', scanned);
    if (lf != std::string_view::npos) {
      std::string line(data.substr(0, lf));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Consume(lf + 1, nullptr);
      return line;
    }
    // The next search starts where this one stopped. A line may pass the limit by up to one read
    // before it throws.
    scanned = data.size();
    if (scanned > kMaxLineLength) ThrowMalformed("a line of its head is too long");
    if (!Fill()) ThrowConnectionClosed();
  }
}

AnswerHead AnswerReader::ReadHead() {
  AnswerHead head;
  // Empty lines before a status line are leftovers of an earlier answer: skip a few.
  for (int empty = 0; (head.statusLine = ReadLine()).empty();) {
    if (++empty > kMaxEmptyLinesBeforeStatus) {
      ThrowMalformed("too many empty lines come before its status line");
    }
  }
  head.status = StatusOf(head.statusLine);
  for (std::string line; !(line = ReadLine()).empty();) {
    // A line starting with a blank continues the previous field, joined by one space; before any
    // field it is handled like any other line.
    if ((line.front() == ' ' || line.front() == '\t') && !head.fields.empty()) {
      head.fields.back().second += ' ';  // obsolete line folding
      head.fields.back().second += TrimBlanks(line);
      continue;
    }
    if (head.fields.size() >= kMaxFields) ThrowMalformed("it has too many header fields");
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    head.fields.emplace_back(std::string(TrimBlanks(std::string_view(line).substr(0, colon))),
                             std::string(TrimBlanks(std::string_view(line).substr(colon + 1))));
  }
  return head;
}

bool AnswerReader::ReadBody(const AnswerHead& head, const BodySink& sink, std::uint64_t maxBytes) {
  // Returns true when framing marked the body's end, and false when only the connection's close
  // ended it.
  if (!head.HasBody()) return true;
  bodyRoom_ = maxBytes;
  if (const auto coding = head.Field("Transfer-Encoding");
      coding && rtl::ContainsText(*coding, "chunked")) {
    ReadChunked(sink);
    return true;
  }
  if (const auto length = head.ContentLength()) {
    ReadExactly(*length, sink);
    return true;
  }
  if (const auto type = head.Field("Content-Type")) {
    const MediaType media = ParseMediaType(*type);
    const auto boundary = media.params.find("boundary");
    if (media.type.starts_with("multipart/") && boundary != media.params.end() &&
        !boundary->second.empty()) {
      ReadMultipart(boundary->second, sink);
      return true;
    }
  }
  ReadToClose(sink);
  return false;
}

void AnswerReader::ReadExactly(std::uint64_t count, const BodySink& sink) {
  if (count > bodyRoom_) throw BodyTooLarge();  // announced too large: refuse before any byte
  while (count > 0) {
    if (Buffered().empty() && !Fill()) ThrowConnectionClosed();  // cut short: never half a body
    // Never more than is buffered, which also keeps the cast to size_t in range.
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, Buffered().size()));
    Consume(take, &sink);
    count -= take;
  }
}

void AnswerReader::ReadChunked(const BodySink& sink) {
  for (;;) {
    const std::string line = ReadLine();
    std::uint64_t size = 0;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
      const int digit = rtl::HexDigitValue(line[i]);
      if (digit < 0) break;
      // Checked before the shift, so size stays at most 2^44 + 15 and cannot overflow. Reading
      // stops at the first non-hex character, so anything after the size is ignored.
      if (size > (std::uint64_t{1} << 40)) ThrowMalformed("a chunk is too large");
      size = size * 16 + static_cast<unsigned>(digit);
    }
    if (i == 0) ThrowMalformed("a chunk has no size");
    // A zero size marks the last chunk.
    if (size == 0) break;
    ReadExactly(size, sink);
    // Each chunk's data must be followed by its own CR LF.
    if (!ReadLine().empty()) ThrowMalformed("a chunk is longer than its size");
  }
  // Trailer fields, up to the empty line.
  for (std::size_t n = 0; !ReadLine().empty();) {
    if (++n > kMaxFields) ThrowMalformed("it has too many trailer fields");
  }
}

void AnswerReader::ReadMultipart(const std::string& boundary, const BodySink& sink) {
  const std::string closing = "--" + boundary + "--";
  for (;;) {
    const std::string_view data = Buffered();
    const std::size_t hit = data.find(closing);
    if (hit != std::string_view::npos) {
      // The closing delimiter goes to the sink too; bytes after it stay buffered.
      Consume(hit + closing.size(), &sink);
      return;
    }
    // Keep what could be the start of the closing delimiter; pass the rest on.
    if (data.size() >= closing.size()) Consume(data.size() - (closing.size() - 1), &sink);
    if (!Fill()) ThrowConnectionClosed();
  }
}

void AnswerReader::ReadToClose(const BodySink& sink) {
  do {
    // Sends everything buffered, including bytes left after the head, before each further read.
    Consume(Buffered().size(), &sink);
  } while (Fill());
}

}  // namespace quenlap::http
