#include "report/TemplateInheritance.h"

#include <cstddef>
#include <set>
#include <string_view>
#include <unordered_map>

namespace quenlap::report::detail {

namespace {

// Names in the designer are Delphi component names: one name whatever its case.
std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsMarker(const pugi::xml_node& node) {
  return std::string_view(node.name()) == "inherited";
}

class Merger {
 public:
  Merger(int maxDepth, const std::string& parentName, std::vector<std::string>& problems)
      : maxDepth_(maxDepth), parentName_(parentName), problems_(problems) {}

  void Apply(pugi::xml_node parent, const pugi::xml_node& child, int depth);
  void Finish();

 private:
  // A parent element's children that a child's element may name. Kept for the whole merge: a
  // child repeating one name many times must not make each repeat walk the parent's children.
  struct Children {
    std::unordered_map<std::string, pugi::xml_node> named;  // by folded Name
    std::unordered_map<std::string, pugi::xml_node> lists;  // without a Name, by element
  };
  using Attributes = std::unordered_map<std::string_view, pugi::xml_attribute>;

  Children& ChildrenOf(const pugi::xml_node& parent);
  void SetAttributes(pugi::xml_node parent, const pugi::xml_node& child);
  void Register(Children& index, const pugi::xml_node& node);

  int maxDepth_;
  const std::string& parentName_;
  std::vector<std::string>& problems_;
  std::unordered_map<pugi::xml_node_struct*, Children> children_;
  std::unordered_map<pugi::xml_node_struct*, Attributes> attributes_;
  std::set<std::string> missing_;  // names of <inherited> elements the parent lacks
};

void Merger::Register(Children& index, const pugi::xml_node& node) {
  const std::string_view name = node.attribute("Name").value();
  if (!name.empty()) {
    index.named.emplace(Folded(name), node);
  } else if (!IsMarker(node)) {
    index.lists.emplace(node.name(), node);
  }
}

Merger::Children& Merger::ChildrenOf(const pugi::xml_node& parent) {
  const auto [it, added] = children_.try_emplace(parent.internal_object());
  if (added) {
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
      if (node.type() == pugi::node_element) Register(it->second, node);
    }
  }
  return it->second;
}

void Merger::SetAttributes(pugi::xml_node parent, const pugi::xml_node& child) {
  const auto [it, added] = attributes_.try_emplace(parent.internal_object());
  Attributes& own = it->second;
  if (added) {
    for (pugi::xml_attribute a = parent.first_attribute(); a; a = a.next_attribute()) {
      own.emplace(a.name(), a);
    }
  }
  for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name = a.name();
    // The chain is the child's business alone: the merged report inherits from nothing. A name
    // matched in another case stays the parent's, which scripts and other objects use.
    if (name == "ParentReport" || name == "Name") continue;
    const auto found = own.find(name);
    if (found != own.end()) {
      found->second.set_value(a.value());
    } else {
      pugi::xml_attribute added_ = parent.append_attribute(a.name());
      added_.set_value(a.value());
      own.emplace(added_.name(), added_);
    }
  }
}

void Merger::Apply(pugi::xml_node parent, const pugi::xml_node& child, int depth) {
  SetAttributes(parent, child);
  // Past this depth the reader reads nothing, and the template's own check has said so.
  if (depth >= maxDepth_) return;
  Children& index = ChildrenOf(parent);
  // New elements the child has before any element of the parent's: they go before the next one
  // the child names, or last.
  std::vector<pugi::xml_node> pending;
  pugi::xml_node cursor;
  const auto placeAt = [&](const pugi::xml_node& at) {
    for (const pugi::xml_node& node : pending) Register(index, parent.insert_copy_before(node, at));
    pending.clear();
    cursor = at;
  };
  for (pugi::xml_node node = child.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    const std::string_view name = node.attribute("Name").value();
    if (!name.empty()) {
      const auto found = index.named.find(Folded(name));
      if (found != index.named.end()) {
        placeAt(found->second);
        Apply(found->second, node, depth + 1);
        continue;
      }
    } else if (!IsMarker(node)) {
      // A list is saved whole, so the child's is the list.
      const auto found = index.lists.find(node.name());
      if (found != index.lists.end()) {
        const pugi::xml_node replaced = parent.insert_copy_after(node, found->second);
        parent.remove_child(found->second);
        found->second = replaced;
        placeAt(replaced);
        continue;
      }
    }
    if (IsMarker(node)) {
      missing_.emplace(name);
    } else if (cursor) {
      cursor = parent.insert_copy_after(node, cursor);
      Register(index, cursor);
    } else {
      pending.push_back(node);
    }
  }
  for (const pugi::xml_node& node : pending) Register(index, parent.append_copy(node));
}

void Merger::Finish() {
  if (missing_.empty()) return;
  constexpr std::size_t kShown = 10;
  std::string names;
  std::size_t shown = 0;
  for (auto it = missing_.begin(); it != missing_.end() && shown < kShown; ++it, ++shown) {
    names += (names.empty() ? "\"" : ", \"") + *it + "\"";
  }
  if (missing_.size() > shown) names += " and " + std::to_string(missing_.size() - shown) + " more";
  problems_.push_back("The template changes what its parent template \"" + parentName_ +
                      "\" does not have; the changes are left out: " + names + ".");
}

}  // namespace

void ApplyChild(pugi::xml_node parent, const pugi::xml_node& child, int maxDepth,
                const std::string& parentName, std::vector<std::string>& problems) {
  Merger merger(maxDepth, parentName, problems);
  merger.Apply(parent, child, 0);
  merger.Finish();
}

}  // namespace quenlap::report::detail
