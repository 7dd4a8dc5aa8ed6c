// The enumerations of the template format, each one table of the names the designer writes and
// the values they stand for, all read by one function.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "report/Model.h"
#include "rtl/StrUtils.h"

namespace quenlap::report::detail {

template <class E>
struct EnumName {
  std::string_view name;  // as the designer writes it; read in any case, as the designer does
  E value;
};

// The value `name` stands for in `table`; nullopt for a name the table does not have.
template <class E>
std::optional<E> ParseEnum(std::span<const EnumName<E>> table, std::string_view name) {
  for (const EnumName<E>& row : table) {
    if (rtl::SameText(row.name, name)) return row.value;
  }
  return std::nullopt;
}

std::span<const EnumName<BandKind>> BandKindNames();  // element names
std::span<const EnumName<ViewKind>> ViewKindNames();  // element names
std::span<const EnumName<LineStyle>> LineStyleNames();
std::span<const EnumName<HAlign>> HAlignNames();
std::span<const EnumName<VAlign>> VAlignNames();
std::span<const EnumName<ViewAlign>> ViewAlignNames();
std::span<const EnumName<FillStyle>> FillStyleNames();  // Fill.Style, BrushStyle
std::span<const EnumName<FormatKind>> FormatKindNames();
std::span<const EnumName<StretchMode>> StretchModeNames();
std::span<const EnumName<ShapeKind>> ShapeKindNames();
std::span<const EnumName<GradientStyle>> GradientStyleNames();
std::span<const EnumName<CheckMark>> CheckMarkNames();  // CheckStyle's and UncheckStyle's
std::span<const EnumName<bool>> LandscapeNames();       // Orientation
std::span<const EnumName<bool>> ShiftNames();           // ShiftMode: whether the object moves
std::span<const EnumName<int>> PrintModeNames();

}  // namespace quenlap::report::detail
