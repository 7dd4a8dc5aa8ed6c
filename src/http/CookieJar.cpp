/*
 * Stores the cookies a server sets and builds the Cookie header for later requests to it. Store
 * parses one Set-Cookie value into a Cookie and fills in domain, path and expiry from the request
 * when the attributes leave them out. It then replaces any cookie with the same name, domain and
 * path, and trims the jar to its bounds. HeaderFor filters the same vector by host, path, Secure
 * and expiry and orders the result. Expiries use the clock's min as already expired and its max as
 * never expiring.
 */
#include "http/CookieJar.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "rtl/StrUtils.h"

namespace quenlap::http {

namespace {

using rtl::LowerAscii;
using rtl::TrimBlanks;
using Seconds = std::chrono::sys_seconds;

// RFC 6265 6.1 asks for at least these; as maximums they keep a server from growing the jar, and
// the Cookie header sent back, without end.
constexpr std::size_t kMaxCookieBytes = 4096;  // name, value and attributes
// Store adds one cookie per call and evicts at most one per bound afterwards, which is enough to
// keep the counts at these values.
constexpr std::size_t kMaxCookiesPerDomain = 50;
constexpr std::size_t kMaxCookies = 3000;

// The clock's range (about 1677 to 2262): dates outside it are held at its ends, before any
// arithmetic (RFC 6265 5.2.1, 5.2.2), so "Expires=31 Dec 9999" means "never" and not the past.
const Seconds kEarliest =
    std::chrono::ceil<std::chrono::seconds>(CookieJar::Clock::time_point::min());
const Seconds kLatest =
    std::chrono::floor<std::chrono::seconds>(CookieJar::Clock::time_point::max());

// Dates at or past an end map to the clock's own min or max, which Store and HeaderFor then treat
// as already expired or as never expiring.
CookieJar::Clock::time_point ClampToClock(Seconds time) {
  if (time <= kEarliest) return CookieJar::Clock::time_point::min();
  if (time >= kLatest) return CookieJar::Clock::time_point::max();
  return time;
}

// The buffer holds either result, four bytes for IPv4 or sixteen for IPv6; only whether a parse
// succeeds is used.
bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Host a.example.org with domain example.org gives sizes 13 and 11, and host[1] is '.', so it
// matches, while badexample.org does not. An IP address matches only itself.
bool DomainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.' && !IsIpAddress(host);
}

// Path /docs matches /docs and /docs/a but not /docsx; a cookie path ending in '/' needs only the
// prefix.
bool PathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (!requestPath.starts_with(cookiePath)) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
         requestPath[cookiePath.size()] == '/';
}

// The request path up to its last '/': /a/b gives /a, and /a gives /. A path that does not start
// with '/' gives /.
std::string DefaultPath(const std::string& requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return "/";
  const std::size_t last = requestPath.rfind('/');
  return last == 0 ? "/" : requestPath.substr(0, last);
}

// Digits, letters and ':' are not delimiters, so hh:mm:ss stays one token.
bool IsDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Leading digits of `token` (between `min` and `max` of them) not followed by another digit.
std::optional<int> LeadingNumber(std::string_view token, std::size_t min, std::size_t max,
                                 std::size_t* used = nullptr) {
  // All leading digits are counted before the range check, so 123 fails with a maximum of 2 rather
  // than reading 12. Since n is at least min, stoi never sees an empty string.
  std::size_t n = 0;
  while (n < token.size() && token[n] >= '0' && token[n] <= '9') ++n;
  if (n < min || n > max) return std::nullopt;
  if (used) *used = n;
  return std::stoi(std::string(token.substr(0, n)));
}

}  // namespace

std::optional<CookieJar::Clock::time_point> ParseCookieDate(std::string_view text) {
  static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  std::optional<int> hour, minute, second, day, month, year;
  // Each token fills the first of time, day, month and year that is still empty and that it fits.
  // For "Wed, 21 Oct 2015 07:28:00 GMT", Wed and GMT fit none. 21 has no ':' after it, so it
  // becomes the day; Oct gives month 10, 2015 the year and 07:28:00 the time.
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t end = i;
    while (end < text.size() && !IsDelimiter(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view token = text.substr(i, end - i);
    i = end;
    if (token.empty()) continue;

    if (!hour) {  // hh:mm:ss
      std::size_t a, b, c;
      const auto h = LeadingNumber(token, 1, 2, &a);
      if (h && a < token.size() && token[a] == ':') {
        const auto m = LeadingNumber(token.substr(a + 1), 1, 2, &b);
        if (m && a + 1 + b < token.size() && token[a + 1 + b] == ':') {
          if (const auto s = LeadingNumber(token.substr(a + 2 + b), 1, 2, &c)) {
            hour = h, minute = m, second = s;
            continue;
          }
        }
      }
    }
    if (!day) {
      if (const auto d = LeadingNumber(token, 1, 2)) {
        day = d;
        continue;
      }
    }
    // Only the first three letters count, in any case, so October and OCT both give 10.
    if (!month && token.size() >= 3) {
      const std::string prefix = LowerAscii(token.substr(0, 3));
      const auto hit = std::find(kMonths.begin(), kMonths.end(), prefix);
      if (hit != kMonths.end()) {
        month = static_cast<int>(hit - kMonths.begin()) + 1;
        continue;
      }
    }
    if (!year) {
      if (const auto y = LeadingNumber(token, 2, 4)) year = y;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  int y = *year;
  // Years 70 to 99 become the 1900s and 0 to 69 the 2000s, so 15 gives 2015.
  if (y >= 70 && y <= 99) y += 1900;
  if (y >= 0 && y <= 69) y += 2000;
  // Minute and second are always set when hour is, so they can be read here.
  if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(y),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // This refuses days the month lacks, such as 31 February.
  if (!date.ok()) return std::nullopt;
  return ClampToClock(Seconds(std::chrono::sys_days(date)) + std::chrono::hours(*hour) +
                      std::chrono::minutes(*minute) + std::chrono::seconds(*second));
}

void CookieJar::Store(std::string_view setCookie, const std::string& requestHost,
                      const std::string& requestPath, Clock::time_point now) {
  // A value over 4096 bytes is dropped whole, attributes included.
  if (setCookie.size() > kMaxCookieBytes) return;
  const std::size_t semi = setCookie.find(';');
  const std::string_view pair = setCookie.substr(0, semi);
  const std::size_t eq = pair.find('=');
  // A pair without '=' or with an empty name sets nothing; an empty value is allowed.
  if (eq == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = TrimBlanks(pair.substr(0, eq));
  cookie.value = TrimBlanks(pair.substr(eq + 1));
  if (cookie.name.empty()) return;

  const std::string host = LowerAscii(requestHost);
  std::optional<Clock::time_point> maxAgeExpiry;
  std::string domain;
  std::string path;
  std::string_view attributes = semi == std::string_view::npos ? "" : setCookie.substr(semi + 1);
  // Attribute names are compared in lower case; unknown ones are skipped, and a later valid one
  // replaces an earlier one.
  while (!attributes.empty()) {
    const std::size_t next = attributes.find(';');
    const std::string_view attribute = attributes.substr(0, next);
    attributes = next == std::string_view::npos ? "" : attributes.substr(next + 1);
    const std::size_t aeq = attribute.find('=');
    const std::string name = LowerAscii(TrimBlanks(attribute.substr(0, aeq)));
    const std::string_view value =
        aeq == std::string_view::npos ? "" : TrimBlanks(attribute.substr(aeq + 1));
    if (name == "expires") {
      if (const auto date = ParseCookieDate(value)) cookie.expires = date;
    } else if (name == "max-age") {
      const bool negative = value.starts_with('-');
      const std::string_view digits = negative ? value.substr(1) : value;
      // Anything but an optional '-' followed by digits leaves Max-Age unset.
      if (!digits.empty() &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Counted up only as far as the clock reaches from now: "Max-Age=9999999999" is "never".
        const auto room = std::chrono::floor<std::chrono::seconds>(Clock::time_point::max() - now);
        std::chrono::seconds seconds{0};
        for (const char c : digits) {
          // Each step is capped at room, so the sum cannot overflow.
          seconds = std::min(room, seconds * 10 + std::chrono::seconds(c - '0'));
        }
        // Zero or a negative value gives the clock's min, which expires the cookie at once.
        // Max-Age=60 gives now plus 60 seconds.
        maxAgeExpiry = (negative || seconds.count() == 0) ? Clock::time_point::min()
                       : seconds == room                  ? Clock::time_point::max()
                                                          : now + seconds;
      }
    } else if (name == "domain" && !value.empty()) {
      // .example.org and example.org name the same domain.
      domain = LowerAscii(value.starts_with('.') ? value.substr(1) : value);
    } else if (name == "path") {
      path = value;
    } else if (name == "secure") {
      cookie.secure = true;
    }
  }
  // Max-Age wins over Expires, whatever their order.
  if (maxAgeExpiry) cookie.expires = maxAgeExpiry;

  if (domain.empty()) {
    // Without Domain the cookie is host-only, and HeaderFor then sends it to exactly this host.
    cookie.domain = host;
  } else {
    if (!DomainMatches(host, domain)) return;  // a server sets cookies for itself only
    cookie.domain = domain;
    cookie.hostOnly = false;
  }
  // A Path that does not start with '/' counts as absent.
  cookie.path = path.starts_with('/') ? path : DefaultPath(requestPath);

  // Identity is name, domain and path; hostOnly plays no part.
  const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
  });
  // A replaced cookie keeps its created number, so its place among equal-length paths in the
  // header stays the same.
  cookie.created = same != cookies_.end() ? same->created : counter_++;
  if (same != cookies_.end()) cookies_.erase(same);
  if (cookie.expires && *cookie.expires <= now) return;  // an expiry in the past deletes it
  // The cookie is moved into the vector next, so its domain is copied for the eviction tests.
  const std::string cookieDomain = cookie.domain;
  cookies_.push_back(std::move(cookie));

  // Past a bound, expired cookies go first, then the oldest (RFC 6265 5.3, step 12).
  std::erase_if(cookies_, [&](const Cookie& c) { return c.expires && *c.expires <= now; });
  // Erases the cookie with the smallest created number among those `among` accepts.
  const auto evictOldest = [this](auto&& among) {
    auto oldest = cookies_.end();
    for (auto c = cookies_.begin(); c != cookies_.end(); ++c) {
      if (among(*c) && (oldest == cookies_.end() || c->created < oldest->created)) oldest = c;
    }
    cookies_.erase(oldest);
  };
  const auto sameDomain = [&](const Cookie& c) { return c.domain == cookieDomain; };
  if (static_cast<std::size_t>(std::count_if(cookies_.begin(), cookies_.end(), sameDomain)) >
      kMaxCookiesPerDomain) {
    evictOldest(sameDomain);
  }
  if (cookies_.size() > kMaxCookies) evictOldest([](const Cookie&) { return true; });
}

std::string CookieJar::HeaderFor(const std::string& requestHost, const std::string& requestPath,
                                 Clock::time_point now) const {
  // The host is lowered as in Store; the path is compared as given.
  const std::string host = LowerAscii(requestHost);
  std::vector<const Cookie*> matching;
  for (const Cookie& c : cookies_) {
    if (c.secure || (c.expires && *c.expires <= now)) continue;  // plain HTTP never carries Secure
    // Host-only cookies need the exact host; the others need any host that DomainMatches.
    if (c.hostOnly ? host != c.domain : !DomainMatches(host, c.domain)) continue;
    if (!PathMatches(requestPath, c.path)) continue;
    matching.push_back(&c);
  }
  // Longer paths come first, then the older cookie. For example, a cookie for /a/b goes before one
  // for /, joined as "a=1; b=2".
  std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
    return a->path.size() != b->path.size() ? a->path.size() > b->path.size()
                                            : a->created < b->created;
  });
  std::string header;
  for (const Cookie* c : matching) {
    if (!header.empty()) header += "; ";
    header += c->name + "=" + c->value;
  }
  return header;
}

}  // namespace quenlap::http
