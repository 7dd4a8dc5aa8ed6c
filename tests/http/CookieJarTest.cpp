#include "http/CookieJar.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenlap::http {
namespace {

using namespace std::chrono_literals;
using Clock = CookieJar::Clock;

const Clock::time_point kNow = std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) + 8h;

struct Row {
  std::vector<std::string>
      setCookies;  // all received from srv.lab.example for /morvik/tools/label/x
  const char* host;
  const char* path;
  std::string expected;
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
      {{"sid=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "sid=1",
       "the common \"never expires\", past the clock's range"},
      {{"sid=1; Max-Age=9999999999"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "sid=1",
       "Max-Age past the clock's range"},
      {{"sid=1; Max-Age=99999999999999999999999999"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "sid=1",
       "Max-Age past any integer"},
      {{"sid=1; Expires=Mon, 01 Jan 1601 00:00:00 GMT"},
       "srv.lab.example",
       "/morvik/tools/label/",
       "",
       "an expiry before the clock's range is in the past"},
      {{"big=" + std::string(4092, 'v')},
       "srv.lab.example",
       "/morvik/tools/label/",
       "big=" + std::string(4092, 'v'),
       "4096 bytes: kept"},
      {{"big=" + std::string(4093, 'v')},
       "srv.lab.example",
       "/morvik/tools/label/",
       "",
       "4097 bytes: ignored"},
      {{"sid=1", "sid=" + std::string(5000, 'v')},
       "srv.lab.example",
       "/morvik/tools/label/",
       "sid=1",
       "an oversized cookie replaces nothing"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    CookieJar jar;
    for (const std::string& value : rows[i].setCookies) {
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

// The cookies named in a Cookie header value.
std::size_t CountCookies(const std::string& header) {
  return header.empty() ? 0 : std::count(header.begin(), header.end(), ';') + 1;
}

TEST(CookieJarTest, AFloodKeepsTheNewestFiftyADomain) {
  CookieJar jar;
  for (int i = 0; i < 200; ++i) {
    jar.Store("c" + std::to_string(i) + "=" + std::string(4000, 'v'), "srv", "/", kNow);
  }
  const std::string header = jar.HeaderFor("srv", "/", kNow);
  EXPECT_EQ(CountCookies(header), 50u);
  EXPECT_EQ(header.find("c149="), std::string::npos);
  EXPECT_EQ(header.rfind("c150=", 0), 0u) << header.substr(0, 20);
}

TEST(CookieJarTest, AFloodOverManyDomainsStopsAtTheTotal) {
  // A host of 80 labels may set cookies for each of its 80 domains: 4,000 by fifty a domain.
  std::string host = "example";
  for (int i = 0; i < 79; ++i) host = "a." + host;
  CookieJar jar;
  for (std::string_view domain = host;; domain.remove_prefix(2)) {
    for (int i = 0; i < 50; ++i) {
      jar.Store("c" + std::to_string(i) + "=1; Domain=" + std::string(domain), host, "/", kNow);
    }
    if (domain == "example") break;
  }
  EXPECT_EQ(CountCookies(jar.HeaderFor(host, "/", kNow)), 3000u);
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
  EXPECT_EQ(ParseCookieDate("Fri, 31 Dec 9999 23:59:59 GMT"), Clock::time_point::max());
  EXPECT_EQ(ParseCookieDate("Sat, 01 Jan 1620 00:00:00 GMT"), Clock::time_point::min());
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
