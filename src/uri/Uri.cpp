/*
 * Splits an address into its parts, decodes percent escapes in query items and percent-encodes
 * values. SplitUri works on a copy in which NormaliseSlashes has turned backslashes into "/". It
 * takes the scheme, then cuts off the query and fragment before it looks for the authority's end,
 * so a "/" in the query never ends the host. UrlDecode turns escapes into bytes through ParseHex
 * and passes them to rtl::DecodeUtf8, so its result is valid UTF-8.
 */
#include "uri/Uri.h"

#include <optional>

#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::uri {

namespace {

constexpr auto npos = std::string_view::npos;

bool IsSlash(char c) {
  return c == '/' || c == '\\';
}

// Backslashes act as "/" from the scheme's end up to the query or fragment.
std::string NormaliseSlashes(std::string_view address) {
  std::string text(address);
  std::size_t start = 0;
  if (const std::size_t colon = text.find(':'); colon != npos) {
    start = colon + 1;
    if (start + 1 < text.size() && IsSlash(text[start]) && IsSlash(text[start + 1])) start += 2;
  }
  const std::size_t end = std::min(text.find_first_of("?#", start), text.size());
  for (std::size_t i = start; i < end; ++i) {
    if (text[i] == '\\') text[i] = '/';
  }
  return text;
}

// Cuts the query and the fragment off `rest`. A "#" before the "?" stays in `rest`.
void SplitQueryAndFragment(std::string& rest, UriParts& parts) {
  // "a?b#c" gives Params "b" and Bookmark "c": once a "?" is found, the fragment is looked for
  // only inside the query.
  if (const std::size_t q = rest.find('?'); q != npos) {
    parts.Params = rest.substr(q + 1);
    rest.erase(q);
    if (const std::size_t h = parts.Params.find('#'); h != npos) {
      parts.Bookmark = parts.Params.substr(h + 1);
      parts.Params.erase(h);
    }
  } else if (const std::size_t h = rest.find('#'); h != npos) {
    parts.Bookmark = rest.substr(h + 1);
    rest.erase(h);
  }
}

void SplitAuthority(std::string authority, UriParts& parts) {
  // The last "@" ends the user info, so "a@b@h" gives user "a@b". A Password is set only after a
  // non-empty Username, so ":pw@h" leaves both empty.
  if (const std::size_t at = authority.rfind('@'); at != npos) {
    const std::string user = authority.substr(0, at);
    authority.erase(0, at + 1);
    const std::size_t colon = user.find(':');
    parts.Username = user.substr(0, colon);
    if (colon != npos && !parts.Username.empty()) parts.Password = user.substr(colon + 1);
  }
  const std::size_t open = authority.find('[');
  const std::size_t close = authority.find(']');
  // A bracketed host keeps its colons: "[::1]:8080" gives Host "::1" and Port "8080". Otherwise
  // the first ":" splits host from port, and Port stays empty without one.
  if (open != npos && close != npos && close > open) {
    parts.Host = authority.substr(open + 1, close - open - 1);
    if (const std::size_t colon = authority.find(':', close); colon != npos) {
      parts.Port = authority.substr(colon + 1);
    }
  } else {
    const std::size_t colon = authority.find(':');
    parts.Host = authority.substr(0, colon);
    if (colon != npos) parts.Port = authority.substr(colon + 1);
  }
}

std::optional<unsigned> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    const int d = rtl::HexDigitValue(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value;
}

}  // namespace

UriParts SplitUri(std::string_view address) {
  UriParts parts;
  if (address.empty()) return parts;
  std::string rest = NormaliseSlashes(address);

  // Without "://" there is no protocol or host: "a/b/c.lbl?x" gives Path "a/b/", Document "c.lbl"
  // and Params "x".
  const std::size_t scheme = rest.find("://");
  if (scheme == npos) {
    SplitQueryAndFragment(rest, parts);
    const std::size_t slash = rest.rfind('/');
    const std::size_t cut = slash == npos ? 0 : slash + 1;
    parts.Path = rest.substr(0, cut);
    parts.Document = rest.substr(cut);
    return parts;
  }

  parts.Protocol = rest.substr(0, scheme);
  rest.erase(0, scheme + 3);
  SplitQueryAndFragment(rest, parts);

  const std::size_t slash = rest.find('/');
  SplitAuthority(rest.substr(0, slash), parts);
  rest = slash == npos ? std::string() : rest.substr(slash + 1);

  const std::size_t last = rest.rfind('/');
  const std::size_t cut = last == npos ? 0 : last + 1;
  parts.Path = "/" + rest.substr(0, cut);
  parts.Document = rest.substr(cut);
  return parts;
}

std::string UrlDecode(std::string_view item) {
  // Collect the bytes first, by characters: an escape's digits are counted in characters, so a
  // non-ASCII character inside an escape is consumed with it.
  std::u32string chars;
  for (std::size_t pos = 0; pos < item.size();) chars += rtl::NextCharacter(item, pos);

  auto digits = [&](std::size_t from, std::size_t count) {
    std::string ascii;
    for (std::size_t i = from; i < chars.size() && i < from + count; ++i) {
      if (chars[i] >= 0x80) return std::string("!");  // not a hex digit; keeps the count honest
      ascii += static_cast<char>(chars[i]);
    }
    return ascii;
  };

  std::string bytes;
  for (std::size_t i = 0; i < chars.size();) {
    if (chars[i] != U'%') {
      // A stray byte comes back from NextCharacter as its own code, so the mask restores it. A
      // character above U+00FF keeps only its low byte.
      bytes += static_cast<char>(chars[i] & 0xFF);
      ++i;
    } else if (i + 1 < chars.size() && (chars[i + 1] == U'u' || chars[i + 1] == U'U')) {
      // Six characters are skipped whether or not the digits parse: "%uZZZZ" adds nothing, while
      // "%u00E9" adds the UTF-8 bytes of U+00E9.
      if (const auto code = ParseHex(digits(i + 2, 4))) rtl::AppendUtf8(bytes, *code);
      i += 6;
    } else {
      if (const auto code = ParseHex(digits(i + 1, 2))) bytes += static_cast<char>(*code);
      i += 3;
    }
  }
  // "%C3%A9" ends as "é", while a lone "%FF" becomes U+FFFD.
  return rtl::DecodeUtf8(bytes);
}

std::string HostInAddress(std::string_view host) {
  if (host.find(':') == std::string_view::npos) return std::string(host);
  return "[" + std::string(host) + "]";
}

std::string PercentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte is tested unsigned, so bytes from 0x80 up are encoded too: "a b/é" becomes
    // "a%20b%2F%C3%A9", each byte as two uppercase hex digits.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace quenlap::uri
