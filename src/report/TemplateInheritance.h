// Inherited templates: a child written as its parent's differences, applied to the parent's
// element tree before the tree is read.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace quenlap::report::detail {

// Applies `child` to `parent`, both report root elements, as the designer saves an inherited
// template: the child's attributes replace the parent's; an element of the child named like one
// of the parent's children (Name, in any case) changes that element the same way, deeper too;
// a list without a name (Datasets, Variables, Styles, Formats, Highlights...) replaces the
// parent's list of the same kind whole; any other element is new and goes where the child has
// it, after the parent's element the child names before it. An <inherited> element that names
// nothing of the parent's is left out and told in `problems`. Each element's work is bounded by
// the sizes of the two trees, whatever names they repeat.
void ApplyChild(pugi::xml_node parent, const pugi::xml_node& child, int maxDepth,
                const std::string& parentName, std::vector<std::string>& problems);

}  // namespace quenlap::report::detail
