#include <gtest/gtest.h>

#include "UnitMain.h"

namespace quenlap {
namespace {

struct LinkRow {
  const char* link;
  const char* host;
  const char* port;
  const char* labelId;
  const char* document;
  const char* user;
  const char* copies;
};

void ExpectRows(const LinkRow* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const LinkRow& r = rows[i];
    const LaunchLink v = ReadLaunchLink(r.link);
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << r.link);
    EXPECT_EQ(v.ServerHost, r.host);
    EXPECT_EQ(v.ServerPort, r.port);
    EXPECT_EQ(v.LabelId, r.labelId);
    EXPECT_EQ(v.TemplateDocument, r.document);
    EXPECT_EQ(v.userid, r.user);
    EXPECT_EQ(v.CopiesText, r.copies);
  }
}

// The worked links the label server's web application is known to produce, and what they yield.
TEST(LaunchLinkTest, WorkedLinks) {
  const LinkRow rows[] = {
      {"lbl://srv:81/123/label.fr3?userid=jdoe&copies=2", "srv", "81", "123", "label.fr3", "jdoe",
       "2"},
      {"lbl://10.0.0.5/123/label.fr3?copies=3", "10.0.0.5", "", "123", "label.fr3", "", "3"},
      {"lbl://srv:81/a/b/label.fr3?userid=j%C3%B6rg+m", "srv", "81", "ab", "label.fr3",
       "j\xC3\xB6rg m", "1"},
      {"lbl://srv:81/123/label.fr3?userid=x#top", "srv", "81", "123", "label.fr3", "x", "1"},
      {"lbl://srv:81\\123\\label.fr3?userid=x", "srv", "81", "123", "label.fr3", "x", "1"},
      {"lbl://srv:81/123?userid=x", "srv", "81", "", "123", "x", "1"},
      {"lbl://srv:81/label.fr3", "srv", "81", "", "label.fr3", "", "1"},
      {"lbl://srv:81/123/", "srv", "81", "123", "", "", "1"},
      {"lbl://srv:81/123/label.fr3?UserID=Ana&COPIES=2&copies=4", "srv", "81", "123", "label.fr3",
       "UserID=Ana", "4"},
      {"lbl://srv:81/123/label.fr3?userid=copies", "srv", "81", "123", "label.fr3", "copies",
       "userid=copies"},
      {"lbl://srv:81/123/label.fr3?userid=a&&copies=&x=userid", "srv", "81", "123", "label.fr3",
       "x=userid", ""},
      {"lbl://srv:81/123/my%20label.fr3?userid=100%25+x%zz%u00F1%41%2B", "srv", "81", "123",
       "my%20label.fr3",
       "100% x\xC3\xB1"
       "A+",
       "1"},
      {"LBL://srv:81/lbl/label.fr3", "srv", "81", "http", "label.fr3", "", "1"},
      {"lbl:srv/123/label.fr3?userid=a", "", "", "http:srv123", "label.fr3", "a", "1"},
      {"", "", "", "", "", "", "1"},
  };
  ExpectRows(rows, std::size(rows));
}

// Rules the worked links do not show.
TEST(LaunchLinkTest, FurtherRules) {
  const LinkRow rows[] = {
      // user information, with a password, is dropped
      {"lbl://ana:secret@srv:81/123/label.fr3?userid=x", "srv", "81", "123", "label.fr3", "x", "1"},
      // a bracketed host loses its brackets and keeps its port
      {"lbl://[fe80::1]:8080/7/l.fr3", "fe80::1", "8080", "7", "l.fr3", "", "1"},
      // a "#" before the "?" stays in the path
      {"lbl://srv:81/12#3/label.fr3?userid=x", "srv", "81", "12#3", "label.fr3", "x", "1"},
      // %u escapes: short at the end, and malformed (six characters consumed)
      {"lbl://s/1/l?userid=a%u41", "s", "", "1", "l", "aA", "1"},
      {"lbl://s/1/l?userid=a%uZZ12b", "s", "", "1", "l", "ab", "1"},
      // bytes that are not UTF-8, escaped or not, become U+FFFD
      {"lbl://s/1/l?userid=%C3%28", "s", "", "1", "l", "\xEF\xBF\xBD(", "1"},
      {"lbl://s/1/l?userid=\xC3\xB1", "s", "", "1", "l", "\xEF\xBF\xBD", "1"},
      // "+" is a space before decoding; an escaped plus stays a plus; %26 stays in its item
      {"lbl://s/1/l?userid=a+b%2Bc%26d=e", "s", "", "1", "l", "a b+c&d=e", "1"},
      // backslashes after the "?" stay
      {"lbl://s\\1\\l?userid=dom\\ana", "s", "", "1", "l", "dom\\ana", "1"},
      // no "://" but a query
      {"label.fr3?copies=2&userid=u", "", "", "", "label.fr3", "u", "2"},
      // "userid=" is removed wherever it stands, but only in lower case
      {"lbl://s/1/l?userid=userid=x&copies=%207", "s", "", "1", "l", "x", " 7"},
      {"lbl://s/1/l?USERID=x", "s", "", "1", "l", "USERID=x", "1"},
      // an item may set both values
      {"lbl://s/1/l?copies=userid", "s", "", "1", "l", "copies=userid", "userid"},
  };
  ExpectRows(rows, std::size(rows));
}

// Links as browsers hand them over: blanks, ", <, >, | and non-ASCII percent-encoded as UTF-8,
// ' too by Chromium, the scheme in lower case, the fragment kept. The query is decoded; the path
// and document stay as written.
TEST(LaunchLinkTest, LinksAsBrowsersHandThemOver) {
  const LinkRow rows[] = {
      {"lbl://srv:81/123/label.fr3?userid=o'brien%20jr&copies=2", "srv", "81", "123", "label.fr3",
       "o'brien jr", "2"},
      {"lbl://srv:81/123/label.fr3?userid=o%27brien%20jr&copies=2", "srv", "81", "123", "label.fr3",
       "o'brien jr", "2"},
      {"lbl://srv:81/123/label.fr3?userid=o%27brien%20jr&copies=2#label", "srv", "81", "123",
       "label.fr3", "o'brien jr", "2"},
      {"lbl://srv:81/123/label.fr3?userid=%22a%22%3Cb%3E%7Cc", "srv", "81", "123", "label.fr3",
       "\"a\"<b>|c", "1"},
      {"lbl://srv:81/123/label.fr3?userid=j%C3%B6rg%20m%C3%BCller", "srv", "81", "123", "label.fr3",
       "j\xC3\xB6rg m\xC3\xBCller", "1"},
      {"lbl://srv:81/1%202/my%20label%7C%27x%27.fr3?userid=x", "srv", "81", "1%202",
       "my%20label%7C%27x%27.fr3", "x", "1"},
      {"lbl://srv:81/12%273/label.fr3#top", "srv", "81", "12%273", "label.fr3", "", "1"},
      // LBL://srv:81/lbl/label.fr3 arrives with its scheme in lower case, which takes the "http"
      {"lbl://srv:81/lbl/label.fr3", "srv", "81", "lbl", "label.fr3", "", "1"},
  };
  ExpectRows(rows, std::size(rows));
}

}  // namespace
}  // namespace quenlap
