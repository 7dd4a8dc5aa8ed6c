// Splits an address into its parts and percent-decodes query items, by the rules the label server's
// links were written for: nothing is decoded in the split, every part keeps its text as written.
#pragma once

#include <string>
#include <string_view>

namespace quenlap::uri {

struct UriParts {
  std::string Protocol;
  std::string Username;
  std::string Password;
  std::string Host;
  std::string Port;
  std::string Path;      // starts with "/" when the address has "://"; ends with "/" when not empty
  std::string Document;  // the text after the path's last "/"
  std::string Params;    // the query, without its "?"
  std::string Bookmark;  // the fragment, without its "#"
};

UriParts SplitUri(std::string_view address);

// Decodes one query item: "%XX" adds a byte, "%uXXXX" a character, anything else the low eight bits
// of its code; malformed escapes add nothing; the bytes are then read as UTF-8.
std::string UrlDecode(std::string_view item);

// `host` as an address writes it: an IPv6 literal in brackets, anything else as it is.
std::string HostInAddress(std::string_view host);

// Percent-encodes every byte of `value` but RFC 3986's unreserved characters, so that a server
// decodes a query value or a path segment back to exactly these bytes.
std::string PercentEncode(std::string_view value);

}  // namespace quenlap::uri
