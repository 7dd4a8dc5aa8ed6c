// Cookies the label server sets, kept for one client's life and sent back by the rules of RFC 6265.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlap::http {

class CookieJar {
 public:
  using Clock = std::chrono::system_clock;

  // Takes one Set-Cookie value received from `host` for a request to `path`.
  void Store(std::string_view setCookie, const std::string& host, const std::string& path,
             Clock::time_point now = Clock::now());
  // The Cookie header value for a plain-HTTP request, empty when no cookie applies.
  std::string HeaderFor(const std::string& host, const std::string& path,
                        Clock::time_point now = Clock::now()) const;

 private:
  struct Cookie {
    std::string name, value, domain, path;
    bool hostOnly = true;
    bool secure = false;
    std::optional<Clock::time_point> expires;
    std::uint64_t created;  // order of creation; kept when a cookie is replaced
  };
  std::vector<Cookie> cookies_;
  std::uint64_t counter_ = 0;
};

// The cookie-date of RFC 6265 section 5.1.1; empty when it is not a date.
std::optional<CookieJar::Clock::time_point> ParseCookieDate(std::string_view text);

}  // namespace quenlap::http
