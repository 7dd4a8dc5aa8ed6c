#include "http/BodyText.h"

#include <gtest/gtest.h>

namespace quenlap::http {
namespace {

const std::string kJoseUtf8 = "Jos\xC3\xA9";
const std::string kJoseLatin1 = "Jos\xE9";
const std::string R = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct Row {
  std::string body;
  std::optional<std::string> contentType;
  std::string text;
  const char* why;
};

TEST(BodyTextTest, CharsetRules) {
  const Row rows[] = {
      {kJoseUtf8, "application/json; charset=utf-8", kJoseUtf8, "named charset"},
      {kJoseUtf8, "application/json", kJoseUtf8, "JSON without charset, valid UTF-8"},
      {kJoseUtf8, std::nullopt, kJoseUtf8, "no Content-Type, valid UTF-8"},
      {kJoseLatin1, "application/json", "Jos\xC3\xA9", "JSON that is not UTF-8: per byte"},
      {kJoseUtf8, "application/octet-stream", kJoseUtf8, "valid UTF-8 under another type"},
      {kJoseLatin1, "application/octet-stream", "Jos\xC3\xA9", "other bytes: per byte"},
      {kJoseUtf8, "application/json; charset=iso-8859-1", kJoseUtf8, "valid UTF-8, wrong charset"},
      {kJoseUtf8, "text/html", kJoseUtf8, "valid UTF-8 labelled HTML"},
      {std::string(kUtf8Bom) + "{\"a\":1}", "application/json", "{\"a\":1}", "byte-order mark"},
      {std::string(kUtf8Bom) + kJoseUtf8, "text/plain; charset=iso-8859-1", kJoseUtf8,
       "byte-order mark under another charset"},
      {std::string("A\0B\0", 4), "application/json; charset=utf-16le", "AB", "UTF-16 by its label"},
      {kJoseUtf8, "application/json; charset=no-such-set", kJoseUtf8,
       "unknown charset on JSON: as without one"},
      {kJoseLatin1, "text/plain; charset=x-unknown", "Jos\xC3\xA9", "unknown charset: per byte"},
      {kJoseLatin1, "text/plain; charset=ISO-8859-1", kJoseUtf8, "Latin-1 named"},
      {kJoseLatin1, "text/plain; charset=\"windows-1252\"", kJoseUtf8, "quoted charset"},
      {"\x80", "text/plain; charset=windows-1252", "\xE2\x82\xAC", "euro sign"},
      {kJoseUtf8, "text/plain", kJoseUtf8, "valid UTF-8 as text without charset"},
      {kJoseLatin1, "text/plain", kJoseUtf8, "text without charset: ISO-8859-1"},
      {kJoseLatin1, "text/xml", "Jos" + R, "text/xml without charset: US-ASCII"},
      {kJoseLatin1, "text/vnd.x+xml", "Jos" + R, "text +xml: US-ASCII"},
      {"<html><head><meta charset=\"utf-8\"></head>" + kJoseUtf8, "text/html; charset=iso-8859-1",
       "<html><head><meta charset=\"utf-8\"></head>" + kJoseUtf8, "HTML meta wins"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">" + kJoseLatin1,
       "text/html",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">" + kJoseUtf8,
       "HTML http-equiv meta"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>" + kJoseLatin1 + "</a>",
       "application/xml; charset=utf-8",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>" + kJoseUtf8 + "</a>",
       "XML declaration wins"},
      {"<a>" + kJoseUtf8 + "</a>", "application/atom+xml", "<a>" + kJoseUtf8 + "</a>",
       "XML without declaration: UTF-8"},
      {"\xEF\xBB\xBF<a/>", "application/xml", "<a/>", "UTF-8 byte-order mark"},
      {"\xC3(", "application/json; charset=utf-8", R + "(", "invalid bytes in a named charset"},
      {"", "text/plain", "", "empty body"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(BodyToText(rows[i].body, rows[i].contentType), rows[i].text)
        << "row " << i << ": " << rows[i].why;
  }
}

}  // namespace
}  // namespace quenlap::http
