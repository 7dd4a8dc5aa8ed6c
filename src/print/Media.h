// Which paper a label is printed on: the printer's own stock of the label's size, either way
// round, else a size of the label's own, else a sheet the label is placed on; never scaled.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rtl/Units.h"

namespace quenlap::print {

using rtl::Length;

// A paper a printer lists, with the margins it cannot print on.
struct Stock {
  std::string name;
  Length width{}, height{};
  Length left{}, top{}, right{}, bottom{};
};

// The sizes a printer takes besides its list.
struct CustomRange {
  Length minWidth{}, minHeight{}, maxWidth{}, maxHeight{};
};

struct PaperChoice {
  // The stock asked for, by its index in the list; none: a paper of the label's own size.
  std::optional<std::size_t> stock;
  // The label is turned a quarter counter-clockwise onto the stock (its top along the stock's
  // left edge), as landscape printing turns a page.
  bool turned = false;
  // Where the label's top-left corner goes on the paper (after turning: the corner of the turned
  // label's box).
  Length left{}, top{};
};

// Two sizes are one when they differ by no more than this.
inline constexpr Length kSameSize = Length::Mm(0.5);

// A stock of the label's size, else of its size turned; none when the printer lists neither.
std::optional<PaperChoice> StockOfSize(Length width, Length height,
                                       const std::vector<Stock>& stock);

// The paper for a label of `width` by `height`: a stock of the label's size, else of its size
// turned; else the label's own size when the printer lists no stock or takes it as a custom size;
// else the printer's default stock (`fallback`) when its printable area holds the label, else the
// smallest stock whose printable area does (unturned first), else the default stock anyway; the
// label at the printable area's top-left corner.
PaperChoice ChoosePaper(Length width, Length height, const std::vector<Stock>& stock,
                        const std::optional<CustomRange>& custom, std::size_t fallback);

}  // namespace quenlap::print
