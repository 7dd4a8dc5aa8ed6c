// Which bands of a page belong together: data bands with their headers, footers and groups, and
// detail bands under their master, found from the bands' kinds and the designer's stacking.
#pragma once

#include <cstddef>
#include <vector>

#include "report/Model.h"
#include "report/ObjectOverlay.h"

namespace quenlap::report {

// A data band with what hangs on it.
struct DataNode {
  const Band* band = nullptr;
  const Band* header = nullptr;
  const Band* footer = nullptr;
  // Groups around the band, outermost first; a footer is null when the group has none.
  std::vector<const Band*> groupHeaders, groupFooters;
  std::vector<std::size_t> details;  // nodes printed for each of this band's rows
};

struct BandTree {
  std::vector<DataNode> nodes;
  std::vector<std::size_t> roots;  // in the order they print
};

// The designer keeps a data band's header and groups right above it (child bands in between),
// its details below it, and the footers of inner bands above those of outer ones. The order in
// the file says nothing; child bands hang on their parent by name and are left out here.
BandTree BuildBandTree(const Page& page);

// `band` and the chain of child bands that hang on it by name, ending where a child is missing,
// repeats one before it, or the chain grows past kMaxChildBands; as the script left the chain.
inline constexpr std::size_t kMaxChildBands = 8;
std::vector<const Band*> WithChildren(const Page& page, const Band& band,
                                      const ObjectOverlay& overlay);

}  // namespace quenlap::report
