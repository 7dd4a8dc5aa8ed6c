#include "http/AnswerReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "http/HttpError.h"

namespace quenlap::http {
namespace {

// Hands out the bytes in the given pieces, then reports the connection closed.
class PiecesSource final : public ByteSource {
 public:
  explicit PiecesSource(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    while (next_ < pieces_.size() && pieces_[next_].empty()) ++next_;
    if (next_ == pieces_.size()) return 0;
    std::string& piece = pieces_[next_];
    const std::size_t n = std::min(size, piece.size());
    std::memcpy(buffer, piece.data(), n);
    piece.erase(0, n);
    return n;
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
};

// "STATUS|BODY|delimited" or "STATUS|BODY|to close" for each answer (informational ones included),
// or the failure's message.
std::string ReadAnswers(ByteSource& source, int answers) {
  std::string summary;
  try {
    AnswerReader reader(source);
    for (int i = 0; i < answers; ++i) {
      const AnswerHead head = reader.ReadHead();
      std::string body;
      const bool delimited = reader.ReadBody(
          head, [&](std::string_view b) { body.append(b); }, UINT64_MAX);
      summary += std::to_string(head.status) + "|" + body + "|" +
                 (delimited ? "delimited" : "to close") + ";";
    }
  } catch (const HttpError& e) {
    summary += e.what();
  }
  return summary;
}

struct Row {
  std::string bytes;
  int answers;
  std::string expected;
  const char* why;
};

TEST(AnswerReaderTest, ReadsAnswersHoweverTheBytesArrive) {
  const Row rows[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1, "200|hello|delimited;",
       "Content-Length"},
      {"HTTP/1.1 200 OK\r\ncontent-length:  2 \r\n\r\nokEXTRA", 1, "200|ok|delimited;",
       "field names without regard to case; bytes after the body are not part of it"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\nA\r\n world!!!\n"
       "\r\n0\r\nX-Trailer: 1\r\n\r\n",
       1, "200|hello world!!!\n|delimited;", "chunked with an extension, hex size and a trailer"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
       "2\r\nok\r\n0\r\n\r\n",
       1, "200|ok|delimited;", "chunked wins over Content-Length; bytes taken unchanged"},
      {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nto the end", 1,
       "200|to the end|to close;", "no framing: up to the close"},
      {"HTTP/1.1 200 OK\r\nContent-Length: x1\r\n\r\nall of it", 1, "200|all of it|to close;",
       "a Content-Length that is not a number is ignored"},
      {"HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=\"b 1\"\r\n\r\n--b 1\r\n"
       "\r\nA\r\n--b 1--\r\n",
       1, "200|--b 1\r\n\r\nA\r\n--b 1--|delimited;", "multipart: up to its closing boundary"},
      {"HTTP/1.1 204 No Content\r\n\r\nHTTP/1.1 304 Not Modified\r\n\r\n", 2,
       "204||delimited;304||delimited;", "204 and 304 have no body"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 2,
       "100||delimited;200|ok|delimited;", "an informational answer comes first"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na\r\nHTTP/1.1 404 Not Found\r\n"
       "Content-Length: 0\r\n\r\n",
       2, "200|a|delimited;404||delimited;", "two answers; a stray empty line between them"},
      {"HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 1, "200|ok|delimited;", "bare LF line ends"},
      {"HTTP/1.1 200 OK\r\nX-A: 1\r\n  2\r\nContent-Length: 1\r\n\r\nz", 1, "200|z|delimited;",
       "folded field"},
      {"HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n", 1, "-1||delimited;", "no status number"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 1, "Connection Closed Gracefully.",
       "cut before its Content-Length"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 1,
       "Connection Closed Gracefully.", "cut before the last chunk"},
      {"HTTP/1.1 200 OK\r\nContent-Type: multipart/x; boundary=q\r\n\r\n--q\r\n", 1,
       "Connection Closed Gracefully.", "cut before the closing boundary"},
      {"HTTP/1.1 200 OK\r\nContent-Le", 1, "Connection Closed Gracefully.", "cut in the head"},
      {"", 1, "Connection Closed Gracefully.", "closed before answering"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 1,
       "The label server's answer is malformed: a chunk has no size", "bad chunk size"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok", 1,
       "200|ok|delimited;", "the same length twice"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2 , 2\r\n\r\nok", 1, "200|ok|delimited;",
       "the same length twice in one field"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 40\r\n\r\nokHTTP/1.1 200 OK\r\n"
       "Content-Length: 4\r\n\r\nevil",
       2, "The label server's answer is malformed: it has differing Content-Length fields",
       "differing lengths: which answer is which cannot be told"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2, 3\r\n\r\nok!", 1,
       "The label server's answer is malformed: it has differing Content-Length fields",
       "differing lengths in one field"},
      {"\r\n\r\n\n\r\nHTTP/1.1 204 No Content\r\n\r\n", 1, "204||delimited;",
       "a few empty lines before the status line"},
      {std::string(2000, '\n') + "HTTP/1.1 204 No Content\r\n\r\n", 1,
       "The label server's answer is malformed: too many empty lines come before its status line",
       "a stream of empty lines is no answer"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    for (std::size_t split = 0; split <= r.bytes.size(); ++split) {
      PiecesSource source({r.bytes.substr(0, split), r.bytes.substr(split)});
      ASSERT_EQ(ReadAnswers(source, r.answers), r.expected)
          << "row " << i << " (" << r.why << "), split at " << split;
    }
    std::vector<std::string> bytes;
    for (const char c : r.bytes) bytes.emplace_back(1, c);
    PiecesSource trickle(bytes);
    EXPECT_EQ(ReadAnswers(trickle, r.answers), r.expected) << "row " << i << " byte by byte";
  }
}

TEST(AnswerReaderTest, BodiesStopAtTheirLimitInEveryFraming) {
  constexpr std::uint64_t kLimit = 10;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::tuple<std::string, bool, const char*> rows[] = {
      {ok + "Content-Length: 10\r\n\r\n0123456789", true, "Content-Length at the limit"},
      {ok + "Content-Length: 11\r\n\r\n0123456789A", false, "Content-Length above it"},
      {ok + "Content-Length: 99999999999999\r\n\r\n0123456789A", false, "far above it"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n4\r\n6789\r\n0\r\n\r\n", true,
       "chunks at the limit"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n5\r\n6789A\r\n0\r\n\r\n", false,
       "chunks above it"},
      {ok + "\r\n0123456789", true, "up to the close, at the limit"},
      {ok + "\r\n0123456789A", false, "up to the close, above it"},
      {ok + "Content-Type: multipart/x; boundary=q\r\n\r\n--q\r\n0123456789--q--", false,
       "multipart above it"},
  };
  for (const auto& [bytes, fits, why] : rows) {
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      PiecesSource source({bytes.substr(0, split), bytes.substr(split)});
      AnswerReader reader(source);
      const AnswerHead head = reader.ReadHead();
      std::string body;
      bool refused = false;
      try {
        reader.ReadBody(
            head, [&](std::string_view b) { body.append(b); }, kLimit);
      } catch (const BodyTooLarge&) {
        refused = true;
      }
      ASSERT_EQ(refused, !fits) << why << ", split at " << split;
      ASSERT_LE(body.size(), kLimit) << why << ", split at " << split;
      if (fits) {
        ASSERT_EQ(body, "0123456789") << why;
      }
    }
  }
}

TEST(AnswerReaderTest, HeadFieldsAndMediaTypes) {
  PiecesSource source(
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\n"
       "Content-Type: Text/HTML ; Charset=\"utf-8\"; q=\"a;b\"\r\n\r\n"});
  AnswerReader reader(source);
  const AnswerHead head = reader.ReadHead();
  EXPECT_EQ(head.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(head.Fields("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
  const MediaType media = ParseMediaType(*head.Field("content-type"));
  EXPECT_EQ(media.type, "text/html");
  EXPECT_EQ(media.params.at("charset"), "utf-8");
  EXPECT_EQ(media.params.at("q"), "a;b");
  EXPECT_FALSE(head.Field("Content-Length"));
}

TEST(AnswerReaderTest, AHeadWithoutEndIsRefusedNotStored) {
  PiecesSource source({"HTTP/1.1 200 OK\r\nX: " + std::string(100 * 1024, 'a')});
  AnswerReader reader(source);
  EXPECT_THROW(reader.ReadHead(), HttpError);
}

}  // namespace
}  // namespace quenlap::http
