#include "http/CookieJar.h"

#include <gtest/gtest.h>

namespace quenlap::http {
namespace {

using namespace std::chrono_literals;
using Clock = CookieJar::Clock;

const Clock::time_point kNow = std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) + 8h;

struct Row {
  std::vector<const char*>
      setCookies;  // all received from srv.lab.example for /morvik/tools/label/x
  const char* host;
  const char* path;
  const char* expected;
  const char* why;
};

TEST(CookieJarTest, SendsBackWhatAppliesByRfc6265) {
  const Row rows[] = {
      {{"sid=1"}, "srv.lab.example", "/morvik/tools/label/", "sid=1", "default path"},
      {{"sid=1"}, "SRV.lab.example", "/morvik/tools/label/", "sid=1", "host without case"},
      {{"sid=1"}, "other.lab.example", "/morvik/tools/label/", "", "host-only cookie"},
      {{"sid=1"}, "srv.lab.example", "/morvik/tools/", "", "outside the default path"},
      {{"sid=1; Path=/"}, "srv.lab.example", "/", "sid=1", "explicit path"},
      {{"sid=1; Path=/morvik"}, "srv.lab.example", "/morvikx", "", "path prefix at a / only"},
      {{"sid=1; Domain=.lab.example"},
       "other.lab.example",
       "/morvik/tools/label/",
       "sid=1",
       "domain cookie"},
      {{"sid=1; Domain=example.org"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "",
       "a server sets no cookie for another domain"},
      {{"sid=1; Secure"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "",
       "Secure never over plain HTTP"},
      {{"sid=1; Max-Age=60"}, "srv.lab.example", "/morvik/tools/label/", "sid=1", "Max-Age"},
      {{"sid=1; Max-Age=0"}, "srv.lab.example", "/morvik/tools/label/", "", "Max-Age 0"},
      {{"sid=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "",
       "expired"},
      {{"sid=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=60"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "sid=1",
       "Max-Age wins over Expires"},
      {{"sid=1; Expires=Fri, 01-Jan-2100 00:00:00 GMT"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "sid=1",
       "future expiry"},
      {{"sid=1", "sid=2"}, "srv.lab.example", "/morvik/tools/label/", "sid=2", "replaced"},
      {{"sid=1", "sid=; Max-Age=-1"}, "srv.lab.example", "/morvik/tools/label/", "", "deleted"},
      {{"a=1; Path=/", "b=2", "c=3; Path=/morvik"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "b=2; c=3; a=1",
       "longest path first"},
      {{"novalue", "=x"}, "srv.lab.example", "/morvik/tools/label/", "", "malformed ignored"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    CookieJar jar;
    for (const char* value : rows[i].setCookies) {
      jar.Store(value, "srv.lab.example", "/morvik/tools/label/x", kNow);
    }
    EXPECT_EQ(jar.HeaderFor(rows[i].host, rows[i].path, kNow), rows[i].expected)
        << "row " << i << ": " << rows[i].why;
  }
}

TEST(CookieJarTest, CookiesExpireWhileTheJarLives) {
  CookieJar jar;
  jar.Store("sid=1; Max-Age=10", "srv", "/", kNow);
  EXPECT_EQ(jar.HeaderFor("srv", "/", kNow + 9s), "sid=1");
  EXPECT_EQ(jar.HeaderFor("srv", "/", kNow + 10s), "");
}

TEST(CookieJarTest, IpAddressHostsMatchExactly) {
  CookieJar jar;
  jar.Store("sid=1; Domain=0.0.1", "10.0.0.1", "/", kNow);
  jar.Store("own=2; Domain=10.0.0.1", "10.0.0.1", "/", kNow);
  EXPECT_EQ(jar.HeaderFor("10.0.0.1", "/", kNow), "own=2");
}

TEST(CookieJarTest, CookieDates) {
  const std::pair<const char*, bool> rows[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"Sunday, 06-Nov-94 08:49:37 GMT", true},
      {"Sun Nov  6 08:49:37 1994", true},
      {"06 Nov 1994 25:00:00 GMT", false},
      {"31 Feb 2024 00:00:00 GMT", false},
      {"06 Nov 1500 08:49:37 GMT", false},
      {"tomorrow", false},
  };
  const auto expected = std::chrono::sys_days(std::chrono::year(1994) / 11 / 6) + 8h + 49min + 37s;
  for (const auto& [text, valid] : rows) {
    const auto date = ParseCookieDate(text);
    EXPECT_EQ(date.has_value(), valid) << text;
    if (valid && date) {
      EXPECT_EQ(*date, expected) << text;
    }
  }
}

}  // namespace
}  // namespace quenlap::http
