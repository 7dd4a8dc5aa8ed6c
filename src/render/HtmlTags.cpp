#include "render/HtmlTags.h"

#include <pango/pango.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace quenlap::render {

namespace {

// Tags that change the style of what they hold, and the markup they become.
struct StyleTag {
  std::string_view name, open, close;
};
constexpr StyleTag kStyleTags[] = {
    {"b", "<b>", "</b>"},          {"i", "<i>", "</i>"},         {"u", "<u>", "</u>"},
    {"s", "<s>", "</s>"},          {"sub", "<span>", "</span>"}, {"sup", "<span>", "</span>"},
    {"font", "<span>", "</span>"}, {"nowrap", "", ""},
};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// A tag at the start of `text`: "<name …>" or "</name>".
struct Tag {
  std::string name;  // lower case
  bool closing = false;
  std::string_view attributes;
  std::size_t length = 0;
};

std::optional<Tag> ReadTag(std::string_view text) {
  Tag tag;
  std::size_t i = 1;
  if (i < text.size() && text[i] == '/') {
    tag.closing = true;
    ++i;
  }
  while (i < text.size() && IsLetter(text[i])) tag.name += Lower(text[i++]);
  const std::size_t end = text.find_first_of("<>", i);
  if (tag.name.empty() || end == std::string_view::npos || text[end] != '>') return std::nullopt;
  if (i < end && text[i] != ' ' && text[i] != '/') return std::nullopt;  // "<b2>" is no tag
  if (tag.name == "strike") tag.name = "s";                              // the older spelling
  tag.attributes = text.substr(i, end - i);
  tag.length = end + 1;
  return tag;
}

// The value of `color=` among a font tag's attributes, without quotes.
std::string ColorAttribute(std::string_view attributes) {
  std::string lower;
  for (const char c : attributes) lower += Lower(c);
  std::size_t at = lower.find("color");
  if (at == std::string::npos) return "";
  at = lower.find_first_not_of(' ', at + 5);
  if (at == std::string::npos || lower[at] != '=') return "";
  at = lower.find_first_not_of(' ', at + 1);
  if (at == std::string::npos) return "";
  const char quote = lower[at] == '"' || lower[at] == '\'' ? lower[at] : ' ';
  if (quote != ' ') ++at;
  const std::size_t end =
      std::min(attributes.find_first_of(std::string(1, quote) + "/", at), attributes.size());
  return std::string(attributes.substr(at, end - at));
}

// The font tag's opening markup: a span in its colour, which may be a colour name ("red",
// "DarkGray", the designer's "clRed") or hex ("#FF8030", "#F83"); a colour that is neither leaves
// the text's own.
std::string FontSpan(std::string_view attributes) {
  const std::string value = ColorAttribute(attributes);
  PangoColor color;
  bool found = !value.empty() && pango_color_parse(&color, value.c_str());
  if (!found && value.size() > 2 && Lower(value[0]) == 'c' && Lower(value[1]) == 'l') {
    found = pango_color_parse(&color, value.c_str() + 2);
  }
  if (!found && !value.empty() && value[0] != '#') {
    found = pango_color_parse(&color, ("#" + value).c_str());
  }
  if (!found) return "<span>";
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", color.red >> 8, color.green >> 8,
                color.blue >> 8);
  return std::string("<span foreground=\"") + hex + "\">";
}

// Raised or lowered text at two thirds of the size: pango's own <sup> and <sub> scale from the
// context's font rather than the layout's, and come out larger than the text around them.
std::string ShiftSpan(double em, bool up) {
  char size[32];
  char* end = std::to_chars(size, size + sizeof size, em * 2 / 3, std::chars_format::fixed, 2).ptr;
  const int rise = static_cast<int>((up ? em / 3 : -em / 5) * PANGO_SCALE);
  return "<span font_desc=\"" + std::string(size, end) + "px\" rise=\"" + std::to_string(rise) +
         "\">";
}

std::string OpenMarkup(const StyleTag& tag, std::string_view attributes, double em) {
  if (tag.name == "font") return FontSpan(attributes);
  if (tag.name == "sup" || tag.name == "sub") return ShiftSpan(em, tag.name == "sup");
  return std::string(tag.open);
}

}  // namespace

std::string HtmlToMarkup(std::string_view text, double em) {
  struct Open {
    const StyleTag* tag;
    std::string markup;  // as it was opened: a font's with its colour
  };
  std::vector<Open> open;  // innermost last
  int nowrap = 0;
  std::string out;
  auto push = [&](Open o) {
    out += o.markup;
    if (o.tag->name == "nowrap") ++nowrap;
    open.push_back(std::move(o));
  };
  auto pop = [&] {
    out += open.back().tag->close;
    if (open.back().tag->name == "nowrap") --nowrap;
    open.pop_back();
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '<') {
      if (const std::optional<Tag> tag = ReadTag(text.substr(i))) {
        i += tag->length;
        const auto known = std::find_if(std::begin(kStyleTags), std::end(kStyleTags),
                                        [&](const StyleTag& t) { return t.name == tag->name; });
        if (known == std::end(kStyleTags)) continue;  // a tag we do not draw shows nothing
        if (!tag->closing) {
          push({known, OpenMarkup(*known, tag->attributes, em)});
          continue;
        }
        // Closes the innermost tag of its kind; the tags opened inside it go on after it.
        const auto match =
            std::find_if(open.rbegin(), open.rend(), [&](const Open& o) { return o.tag == known; });
        if (match == open.rend()) continue;
        std::vector<Open> inner(match.base(), open.end());
        const std::size_t outer = open.size() - inner.size() - 1;
        while (open.size() > outer) pop();
        for (Open& o : inner) push(std::move(o));
        continue;
      }
    }
    ++i;
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == ' ' && nowrap > 0) {
      out += "\u00A0";  // no line breaks inside <nowrap>
    } else {
      out += c;
    }
  }
  while (!open.empty()) pop();
  return out;
}

}  // namespace quenlap::render
