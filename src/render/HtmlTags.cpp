#include "render/HtmlTags.h"

#include <pango/pango.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "rtl/Handles.h"

namespace quenlap::render {

namespace {

// The tags that change the style of what they hold.
constexpr std::string_view kStyleTags[] = {"b", "i", "u", "s", "sub", "sup", "font", "nowrap"};
constexpr std::size_t kNoWrap = 7;
static_assert(kStyleTags[kNoWrap] == "nowrap");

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
  if (tag.name == "strike") tag.name.erase(1);                           // the older spelling, "s"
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

// The colour of a font tag: a colour name ("red", "DarkGray", the designer's "clRed") or hex
// ("#FF8030", "#F83"); none when it is neither, which leaves the text's own.
std::optional<PangoColor> FontColor(std::string_view attributes) {
  const std::string value = ColorAttribute(attributes);
  PangoColor color;
  bool found = !value.empty() && pango_color_parse(&color, value.c_str());
  if (!found && value.size() > 2 && Lower(value[0]) == 'c' && Lower(value[1]) == 'l') {
    found = pango_color_parse(&color, value.c_str() + 2);
  }
  if (!found && !value.empty() && value[0] != '#') {
    found = pango_color_parse(&color, ("#" + value).c_str());
  }
  return found ? std::optional(color) : std::nullopt;
}

// A tag's span: where it opens and closes in the text shown.
struct Span {
  std::string_view name, attributes;
  std::size_t start, end;
};

void AddAttributes(PangoAttrList* list, const Span& span, double em) {
  const auto add = [&](PangoAttribute* attr) {
    attr->start_index = static_cast<guint>(span.start);
    attr->end_index = static_cast<guint>(span.end);
    pango_attr_list_insert(list, attr);
  };
  if (span.name == "b") {
    add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  } else if (span.name == "i") {
    add(pango_attr_style_new(PANGO_STYLE_ITALIC));
  } else if (span.name == "u") {
    add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  } else if (span.name == "s") {
    add(pango_attr_strikethrough_new(TRUE));
  } else if (span.name == "sup" || span.name == "sub") {
    // Raised or lowered text at two thirds of the size, set as a face of its own ("8.67px"):
    // upright and of normal weight unless a tag inside it says otherwise.
    char size[32];
    std::strcpy(std::to_chars(size, size + 16, em * 2 / 3, std::chars_format::fixed, 2).ptr, "px");
    const rtl::UniqueFontDescription face(pango_font_description_from_string(size));
    add(pango_attr_font_desc_new(face.get()));
    const double rise = span.name == "sup" ? em / 3 : -em / 5;
    add(pango_attr_rise_new(static_cast<int>(rise * PANGO_SCALE)));
  } else if (span.name == "font") {
    if (const std::optional<PangoColor> c = FontColor(span.attributes)) {
      add(pango_attr_foreground_new(c->red, c->green, c->blue));
    }
  }
}

}  // namespace

StyledText ReadHtmlTags(std::string_view text, double em) {
  StyledText styled;
  std::vector<Span> spans;                               // in the order their tags open
  std::vector<std::size_t> open[std::size(kStyleTags)];  // each kind's open spans, innermost last
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      if (const std::optional<Tag> tag = ReadTag(text.substr(i))) {
        i += tag->length;
        const auto known = std::find(std::begin(kStyleTags), std::end(kStyleTags), tag->name);
        if (known == std::end(kStyleTags)) continue;  // a tag we do not draw shows nothing
        std::vector<std::size_t>& ofKind = open[known - std::begin(kStyleTags)];
        if (!tag->closing) {
          ofKind.push_back(spans.size());
          spans.push_back({*known, tag->attributes, styled.text.size(), std::string::npos});
        } else if (!ofKind.empty()) {
          // Ends the innermost span of its kind; the spans opened inside it go on.
          spans[ofKind.back()].end = styled.text.size();
          ofKind.pop_back();
        }
        continue;
      }
    }
    if (text[i] == ' ' && !open[kNoWrap].empty()) {
      styled.text += "\u00A0";  // no line breaks inside <nowrap>
    } else {
      styled.text += text[i];
    }
    ++i;
  }
  // Spans that open later take precedence where they overlap, as an inner tag does.
  styled.attrs.reset(pango_attr_list_new());
  for (Span& span : spans) {
    span.end = std::min(span.end, styled.text.size());
    if (span.start < span.end) AddAttributes(styled.attrs.get(), span, em);
  }
  return styled;
}

}  // namespace quenlap::render
