// The label server's answers as a byte stream, read the way the client reads them, with every
// Set-Cookie going into a cookie jar that then writes Cookie headers.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/AnswerReader.h"
#include "http/CookieJar.h"
#include "http/HttpError.h"

namespace {

using quenlap::http::AnswerHead;
using quenlap::http::AnswerReader;
using quenlap::http::ByteSource;
using quenlap::http::CookieJar;

// Hands the bytes out in pieces whose sizes the input's first byte picks, as a connection would.
class PiecesSource final : public ByteSource {
 public:
  PiecesSource(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, size_ - pos_, piece_});
    std::copy(data_ + pos_, data_ + pos_ + n, buffer);
    pos_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0, piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte: the low half picks the piece size, the high half a body limit (the job's
  // 16 MiB, or a few bytes so that the limit is met in every framing).
  const std::size_t piece = data[0] % 16 == 0 ? 4096 : data[0] % 16;
  const std::uint64_t limit = data[0] / 16 == 0 ? std::uint64_t{16} << 20 : data[0] / 16 * 4u;
  PiecesSource source(data + 1, size - 1, piece);
  AnswerReader reader(source);
  CookieJar jar;
  // A fixed moment, so a failing input fails again.
  const CookieJar::Clock::time_point now{std::chrono::seconds(1'800'000'000)};
  try {
    for (int answer = 0; answer < 8; ++answer) {
      const AnswerHead head = reader.ReadHead();
      for (const std::string& value : head.Fields("Set-Cookie")) {
        jar.Store(value, "srv.example", "/123/label.fr3", now);
      }
      (void)jar.HeaderFor("srv.example", "/123/label.fr3", now);
      (void)jar.HeaderFor("a.srv.example", "/", now + std::chrono::hours(24 * 365));
      (void)quenlap::http::ParseMediaType(head.Field("Content-Type").value_or(""));
      std::size_t bodySize = 0;
      const auto sink = [&](std::string_view bytes) { bodySize += bytes.size(); };
      if (!reader.ReadBody(head, sink, limit)) break;
      if (bodySize > limit) __builtin_trap();  // no byte past the limit reaches the sink
    }
  } catch (const quenlap::http::HttpError&) {
    // A malformed or cut answer: the job shows the message.
  }
  return 0;
}
