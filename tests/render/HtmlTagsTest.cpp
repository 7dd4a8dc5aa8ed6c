#include "render/HtmlTags.h"

#include "rtl/Handles.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>

namespace quenlap::render {
namespace {

// Whatever a template's text holds, the markup parses, and shows the text without its tags.
TEST(HtmlTagsTest, MarkupAlwaysParsesAndShowsNoTag) {
  struct Row {
    const char* html;
    const char* shown;
    const char* why;
  };
  const Row rows[] = {
      {"<b>bold", "bold", "never closed"},
      {"plain</i> text", "plain text", "closed, never opened"},
      {"<b><i>both</b> italic</i>", "both italic", "closed out of order"},
      {"<s>one</strike> <strike>two</s>", "one two", "two spellings of one tag"},
      {"<font color=nonsense>x</font>", "x", "a colour that is none"},
      {"<font color=\"#FF8030\"><sup>2</sup></font><sub>1</sub>", "21", "nested"},
      {"<blink>on</blink><br>", "on", "tags we do not draw"},
      {"a < b > c & d", "a < b > c & d", "no tags at all"},
      {"<b2>x</b2> <b", "<b2>x</b2> <b", "not tags"},
      {"<nowrap>a b</nowrap>", "a\u00A0b", "no break inside"},
  };
  for (const Row& row : rows) {
    char* plain = nullptr;
    const std::string markup = HtmlToMarkup(row.html, 13);
    ASSERT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, &plain, nullptr, nullptr))
        << row.why << ": " << markup;
    EXPECT_EQ(std::string(rtl::UniqueChars(plain).get()), row.shown) << row.why;
  }
}

// A closing tag ends its own kind's span, not the innermost one: the colour holds "2" only.
TEST(HtmlTagsTest, ClosingTagEndsItsOwnKind) {
  PangoAttrList* parsed = nullptr;
  const std::string markup = HtmlToMarkup("<font color=red><sup>2</font>3</sup>", 13);
  ASSERT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, &parsed, nullptr, nullptr, nullptr));
  const rtl::UniqueAttrList attrs(parsed);
  GSList* list = pango_attr_list_get_attributes(attrs.get());
  int red = 0;
  for (GSList* item = list; item; item = item->next) {
    const auto* attr = static_cast<PangoAttribute*>(item->data);
    if (attr->klass->type == PANGO_ATTR_FOREGROUND) {
      ++red;
      EXPECT_EQ(attr->start_index, 0u);
      EXPECT_EQ(attr->end_index, 1u);
    }
  }
  EXPECT_EQ(red, 1) << markup;
  g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
}

}  // namespace
}  // namespace quenlap::render
