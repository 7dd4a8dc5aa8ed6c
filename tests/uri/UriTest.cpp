/*
 * Checks SplitUri, which cuts an address into protocol, user information, host, port, path,
 * document, query and bookmark. It also checks the pair UrlDecode and PercentEncode, whose output
 * must decode back to its input.
 */
#include "uri/Uri.h"

#include <gtest/gtest.h>

namespace quenlap::uri {
namespace {

// One expected result per address; each part is compared as text, so an absent part is the empty
// string.
struct SplitRow {
  const char* address;
  const char* host;
  const char* port;
  const char* path;
  const char* document;
  const char* params;
  const char* bookmark;
  const char* why;
};

TEST(UriTest, SplitsAddressesIntoTheirParts) {
  // Path runs up to and includes the last /, and Document follows it. A # after ? starts the
  // bookmark while a # before it stays in the path, and an address with only an authority gets
  // "/".
  const SplitRow rows[] = {
      {"http://srv:81/morvik/tools/label/label.fr3", "srv", "81", "/morvik/tools/label/",
       "label.fr3", "", "", "template address"},
      {"http://srv:/morvik/tools/label/?userid=a b&id=1", "srv", "", "/morvik/tools/label/", "",
       "userid=a b&id=1", "", "record address with an empty port"},
      {"http://srv:81/x/?userid=a#b&id=1", "srv", "81", "/x/", "", "userid=a", "b&id=1",
       "a # in the query ends it"},
      {"http://ana:pw@srv:81/a", "srv", "81", "/", "a", "", "", "user information dropped"},
      {"http://a@b@srv/a", "srv", "", "/", "a", "", "", "the last @ ends the user information"},
      {"http://[::1]:8080/a/b", "::1", "8080", "/a/", "b", "", "", "bracketed host"},
      {"http://[::1]/a", "::1", "", "/", "a", "", "", "bracketed host without a port"},
      {"http://srv", "srv", "", "/", "", "", "", "authority only"},
      {"http://srv:81/12#3/d?x", "srv", "81", "/12#3/", "d", "x", "",
       "# before ? stays in the path"},
      {"http://srv/a#frag", "srv", "", "/", "a", "", "frag", "fragment without a query"},
      {"http://srv\\a\\b?c\\d", "srv", "", "/a/", "b", "c\\d", "", "backslashes before ? only"},
      {"http:\\\\srv\\a", "", "", "http:\\\\srv/", "a", "", "",
       "the two backslashes after : are skipped, so there is no :// and no host"},
      {"http:srv/123/label.fr3?userid=a", "", "", "http:srv/123/", "label.fr3", "userid=a", "",
       "no :// : path keeps everything up to the last /"},
      {"label.fr3?copies=2", "", "", "", "label.fr3", "copies=2", "", "no colon, no slash"},
      {"", "", "", "", "", "", "", "empty"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const SplitRow& r = rows[i];
    const UriParts p = SplitUri(r.address);
    // The trace names the row, its reason and its address, so a failing part shows which address
    // broke it.
    SCOPED_TRACE(testing::Message() << "row " << i << " (" << r.why << "): " << r.address);
    EXPECT_EQ(p.Host, r.host);
    EXPECT_EQ(p.Port, r.port);
    EXPECT_EQ(p.Path, r.path);
    EXPECT_EQ(p.Document, r.document);
    EXPECT_EQ(p.Params, r.params);
    EXPECT_EQ(p.Bookmark, r.bookmark);
  }
}

TEST(UriTest, SplitKeepsProtocolAndUserInformation) {
  // The first : in the user information splits it, so later colons stay in the password.
  const UriParts p = SplitUri("lbl://ana:pw:x@srv/a");
  EXPECT_EQ(p.Protocol, "lbl");
  EXPECT_EQ(p.Username, "ana");
  EXPECT_EQ(p.Password, "pw:x");
  EXPECT_EQ(SplitUri("lbl://:pw@srv/a").Password, "") << "a password without a user is dropped";
}

struct DecodeRow {
  const char* item;
  const char* text;
  const char* why;
};

TEST(UriTest, UrlDecodeReadsEscapesThenUtf8) {
  // Escapes are read to bytes first and those bytes are then decoded as UTF-8, so two escapes make
  // one character and a bad sequence makes one U+FFFD.
  const DecodeRow rows[] = {
      {"j%C3%B6rg", "j\xC3\xB6rg", "two escapes make one UTF-8 character"},
      {"100%25", "100%", "escaped percent"},
      {"x%zzy", "xy", "malformed escape vanishes with its two characters"},
      {"a%4", "a\x04", "short escape at the end reads what is there"},
      {"a%", "a", "lone percent at the end"},
      {"%u00F1", "\xC3\xB1", "%u escape"},
      {"%U00f1", "\xC3\xB1", "%U escape, lower-case digits"},
      {"%u41", "A", "short %u escape at the end"},
      {"a%uZZ12b", "ab", "malformed %u escape consumes six characters"},
      {"%u%41xy", "y", "%u followed by a non-hex run swallows it"},
      {"%C3%28", "\xEF\xBF\xBD(", "invalid UTF-8 becomes U+FFFD"},
      {"\xC3\xB1", "\xEF\xBF\xBD", "unescaped non-ASCII keeps only its low byte"},
      {"%\xC3\xB1"
       "1z",
       "z", "a non-ASCII character inside an escape is consumed with it"},
      {"a+b", "a+b", "plus is not a space here (the caller turns + first)"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(UrlDecode(rows[i].item), rows[i].text) << "row " << i << ": " << rows[i].why;
  }
}

TEST(UriTest, PercentEncodeRoundTripsEveryByte) {
  // Only letters, digits and -._~ stay; every other byte, each UTF-8 byte included, becomes %
  // followed by two upper-case hex digits.
  const DecodeRow rows[] = {
      {"jdoe", "jdoe", "plain"},
      {"A-z.0_9~", "A-z.0_9~", "unreserved characters stay"},
      {"j doe", "j%20doe", "space"},
      {"a&b=c", "a%26b%3Dc", "separators of the query"},
      {"a#b?c/d+e%f", "a%23b%3Fc%2Fd%2Be%25f", "fragment, query, path, plus and percent"},
      {"jos\xC3\xA9", "jos%C3%A9", "UTF-8 bytes one by one"},
      {"o'brien", "o%27brien", "quote"},
      {"", "", "empty"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(PercentEncode(rows[i].item), rows[i].text) << "row " << i << ": " << rows[i].why;
    // Decoding the encoded text must give the input again, which ties the two functions' escape
    // forms together.
    EXPECT_EQ(UrlDecode(PercentEncode(rows[i].item)), rows[i].item) << "row " << i;
  }
}

}  // namespace
}  // namespace quenlap::uri
