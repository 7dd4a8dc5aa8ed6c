#include "render/HtmlTags.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace quenlap::render {
namespace {

// Whatever a template's text holds, it shows without its tags.
TEST(HtmlTagsTest, ShowsNoTag) {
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
  for (const Row& row : rows) EXPECT_EQ(ReadHtmlTags(row.html, 13).text, row.shown) << row.why;
}

// The attributes of one type in `styled`, as [start, end) ranges.
std::vector<std::pair<guint, guint>> Ranges(const StyledText& styled, PangoAttrType type) {
  std::vector<std::pair<guint, guint>> ranges;
  GSList* list = pango_attr_list_get_attributes(styled.attrs.get());
  for (GSList* item = list; item; item = item->next) {
    const auto* attr = static_cast<PangoAttribute*>(item->data);
    if (attr->klass->type == type) ranges.emplace_back(attr->start_index, attr->end_index);
  }
  g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return ranges;
}

// A closing tag ends its own kind's span, not the innermost one: the colour holds "2" only.
TEST(HtmlTagsTest, ClosingTagEndsItsOwnKind) {
  const StyledText styled = ReadHtmlTags("<font color=red><sup>2</font>3</sup>", 13);
  EXPECT_EQ(Ranges(styled, PANGO_ATTR_FOREGROUND), (std::vector<std::pair<guint, guint>>{{0, 1}}));
  EXPECT_EQ(Ranges(styled, PANGO_ATTR_RISE), (std::vector<std::pair<guint, guint>>{{0, 2}}));
}

// Where colours overlap, the tag opened last wins, also when a tag closed out of order ended the
// spans around it.
TEST(HtmlTagsTest, InnerColourWins) {
  struct Row {
    const char* html;
    const char* colours;  // of each character: r(ed), b(lue), -(none)
  };
  const Row rows[] = {
      {"<font color=red>a<font color=blue>b</font>c</font>d", "rbr-"},
      {"<font color=red>a<i><font color=blue>b</i>c</font>d</font>e", "rbbr-"},
      {"<font color=blue>a<font color=nonsense>b</font>c</font>", "bbb"},
  };
  for (const Row& row : rows) {
    const StyledText styled = ReadHtmlTags(row.html, 13);
    std::string colours;
    PangoAttrIterator* it = pango_attr_list_get_iterator(styled.attrs.get());
    do {
      int start = 0, end = 0;
      pango_attr_iterator_range(it, &start, &end);
      end = std::min(end, static_cast<int>(styled.text.size()));
      const auto* fg =
          reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND));
      const char c = !fg                        ? '-'
                     : fg->color.red == 0xFFFF  ? 'r'
                     : fg->color.blue == 0xFFFF ? 'b'
                                                : '?';
      colours.append(static_cast<std::size_t>(std::max(end - start, 0)), c);
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    EXPECT_EQ(colours, row.colours) << row.html;
  }
}

// Tags closed out of order around many open ones make one span each, not one for every tag
// opened inside them at every close: K underlines and N bolds are K + N attributes.
TEST(HtmlTagsTest, InterleavedTagsMakeOneSpanEach) {
  constexpr int kK = 1000, kN = 1000;
  struct Row {
    std::string between;  // after each closing tag
    const char* why;
  };
  for (const Row& row : {Row{"", "nested"}, Row{"y", "text between the closing tags"}}) {
    std::string html, shown = "x";
    for (int i = 0; i < kK; ++i) html += "<u>";
    for (int i = 0; i < kN; ++i) html += "<b>";
    html += "x";
    for (int i = 0; i < kK; ++i) {
      html += "</u>" + row.between;
      shown += row.between;
    }
    const StyledText styled = ReadHtmlTags(html, 13);
    EXPECT_EQ(styled.text, shown) << row.why;
    EXPECT_EQ(Ranges(styled, PANGO_ATTR_UNDERLINE).size(), static_cast<std::size_t>(kK)) << row.why;
    const auto bold = Ranges(styled, PANGO_ATTR_WEIGHT);
    EXPECT_EQ(bold.size(), static_cast<std::size_t>(kN)) << row.why;
    for (const auto& [start, end] : bold) EXPECT_EQ(end - start, shown.size()) << row.why;
    GSList* all = pango_attr_list_get_attributes(styled.attrs.get());
    EXPECT_EQ(g_slist_length(all), static_cast<guint>(kK + kN)) << row.why;
    g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  }
}

}  // namespace
}  // namespace quenlap::render
