// Reading a template element's attributes as the designer writes them, and the parts that bands,
// objects, styles and highlights share: font, frame and box.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "report/Model.h"
#include "report/TemplateValues.h"

namespace quenlap::report::detail {

// Fixes an "&" that starts no entity, as older designers wrote into attribute values. `inserted`
// gets where each "amp;" went in the result, so that a position there can be told in the file.
std::string EscapeStrayAmpersands(std::string_view text, std::vector<std::size_t>& inserted);

// An attribute value as UTF-8: older designers wrote some attributes in the Windows code page.
std::string TextOf(const char* value);

// Attribute names are the designer's property names, which its language reads in any case
// ("Memo.text" is "Memo.Text").
struct NameLess {
  using is_transparent = void;
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  static bool StartsWith(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), name.begin(),
                      [](char x, char y) { return Lower(x) == Lower(y); });
  }
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
  }
};

// An element's attributes, taken one by one; what is not taken is unknown.
class Attrs {
 public:
  // `argb`: colours are written as the cross-platform designer writes them.
  explicit Attrs(const pugi::xml_node& node, bool argb = false) : argb_(argb) {
    for (const pugi::xml_attribute& a : node.attributes()) values_.emplace(a.name(), a.value());
  }

  std::optional<std::string> Text(const std::string& name) {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    std::string value = TextOf(it->second.c_str());
    values_.erase(it);
    return value;
  }
  std::optional<double> Number(const std::string& name) {
    const auto t = Text(name);
    return t ? ParseNumber(*t) : std::nullopt;
  }
  std::optional<int> Int(const std::string& name) {
    const auto n = Number(name);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
  }
  std::optional<bool> Bool(const std::string& name) {
    const auto t = Text(name);
    return t ? ParseBool(*t) : std::nullopt;
  }
  std::optional<Color> ColorOf(const std::string& name) {
    const auto t = Text(name);
    if (!t) return std::nullopt;
    return argb_ ? ParseArgbColor(*t) : ParseColor(*t);
  }
  template <typename T>
  void Set(const std::string& name, T& target) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (auto v = Text(name)) target = std::move(*v);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (auto v = Bool(name)) target = *v;
    } else if constexpr (std::is_same_v<T, int>) {
      if (auto v = Int(name)) target = *v;
    } else if constexpr (std::is_same_v<T, Color>) {
      if (auto v = ColorOf(name)) target = *v;
    } else {
      if (auto v = Number(name)) target = *v;
    }
  }
  // Drops attributes that have no effect on printed output (designer and export settings).
  void Ignore(std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names) values_.erase(std::string(n));
  }
  void IgnorePrefix(std::string_view prefix) {
    std::erase_if(values_, [&](const auto& kv) { return NameLess::StartsWith(kv.first, prefix); });
  }
  // Drops an attribute we do not support when its value is one that changes nothing.
  void IgnoreAt(const std::string& name, std::initializer_list<std::string_view> harmless) {
    const auto it = values_.find(name);
    if (it != values_.end() &&
        std::find(harmless.begin(), harmless.end(), it->second) != harmless.end()) {
      values_.erase(it);
    }
  }
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& kv : values_) names.push_back(kv.first);
    return names;
  }

 private:
  std::map<std::string, std::string, NameLess> values_;
  bool argb_;
};

// The elements whose attributes the table of attributes without effect lists.
// Drawing: a line, a shape or a chart, which draw no text.
enum class AttrHolder { Report, Page, Band, Object, Text, Subreport, Drawing };

// Drops the attributes of `holder` that cannot change the printed label.
void IgnoreWithoutEffect(Attrs& a, AttrHolder holder);
// Their names as the table lists them; a name ending in "." stands for all that start so.
std::vector<std::string_view> NamesWithoutEffect(AttrHolder holder);

void ReadFont(Attrs& a, const std::string& prefix, Font& font);
void ReadFrame(Attrs& a, Frame& frame, const std::string& prefix = "");
// The fill colour (Fill.BackColor, version 4's Color) and how it fills: Fill.Style with
// Fill.ForeColor, or version 4's BrushStyle. A clear fill comes back as none.
void ReadFill(Attrs& a, Color& fill, FillStyle& style, Color& hatch);
// Visibility names where the object shows: preview, export, print. A label is printed, so an
// object shown everywhere but in print is hidden.
void ReadVisibility(Attrs& a, bool& visible);

// What bands and objects share: a named box with a font, a frame and a fill.
template <typename BandOrView>
void ReadBox(Attrs& a, BandOrView& o) {
  a.Set("Name", o.name);
  a.Set("Left", o.left);
  a.Set("Top", o.top);
  a.Set("Width", o.width);
  a.Set("Height", o.height);
  a.Set("Visible", o.visible);
  a.Set("ParentFont", o.parentFont);
  ReadFont(a, "Font.", o.font);
  ReadFrame(a, o.frame);
  ReadFill(a, o.fill, o.fillStyle, o.hatch);
  ReadVisibility(a, o.visible);
}

}  // namespace quenlap::report::detail
