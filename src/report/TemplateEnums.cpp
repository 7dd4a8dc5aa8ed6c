/*
 * Holds the name tables the template reader uses to parse enumerations. Each accessor returns a
 * span over one constant array, and ParseEnum searches that array row by row, comparing names
 * without regard to case and taking the first match. Several names may share one value, so a value
 * does not lead back to a single name. Within each table the names differ even when case is
 * ignored, so the order of the rows does not change any result.
 */
#include "report/TemplateEnums.h"

namespace quenlap::report::detail {

namespace {

// These are the element names of bands; the three numbered data bands keep kinds of their own
// rather than folding into MasterData or DetailData.
constexpr EnumName<BandKind> kBandKinds[] = {
    {"TfrxReportTitle", BandKind::ReportTitle},
    {"TfrxReportSummary", BandKind::ReportSummary},
    {"TfrxPageHeader", BandKind::PageHeader},
    {"TfrxPageFooter", BandKind::PageFooter},
    {"TfrxColumnHeader", BandKind::ColumnHeader},
    {"TfrxColumnFooter", BandKind::ColumnFooter},
    {"TfrxHeader", BandKind::Header},
    {"TfrxFooter", BandKind::Footer},
    {"TfrxMasterData", BandKind::MasterData},
    {"TfrxDetailData", BandKind::DetailData},
    {"TfrxSubdetailData", BandKind::SubdetailData},
    {"TfrxDataBand4", BandKind::DataBand4},
    {"TfrxDataBand5", BandKind::DataBand5},
    {"TfrxDataBand6", BandKind::DataBand6},
    {"TfrxGroupHeader", BandKind::GroupHeader},
    {"TfrxGroupFooter", BandKind::GroupFooter},
    {"TfrxChild", BandKind::Child},
    {"TfrxOverlay", BandKind::Overlay},
};

// Both cross-tab elements read as Cross, and TfrxQRcode reads as Barcode2D, so the kind alone
// cannot tell these elements apart.
constexpr EnumName<ViewKind> kViewKinds[] = {
    {"TfrxMemoView", ViewKind::Memo},           {"TfrxSysMemoView", ViewKind::SysMemo},
    {"TfrxLineView", ViewKind::Line},           {"TfrxShapeView", ViewKind::Shape},
    {"TfrxPictureView", ViewKind::Picture},     {"TfrxBarCodeView", ViewKind::Barcode},
    {"TfrxBarcode2DView", ViewKind::Barcode2D}, {"TfrxCheckBoxView", ViewKind::CheckBox},
    {"TfrxRichView", ViewKind::Rich},           {"TfrxGradientView", ViewKind::Gradient},
    {"TfrxDBCrossView", ViewKind::Cross},       {"TfrxCrossView", ViewKind::Cross},
    {"TfrxChartView", ViewKind::Chart},         {"TfrxQRcode", ViewKind::Barcode2D},
};

// The styles we have no pattern for are drawn dotted.
constexpr EnumName<LineStyle> kLineStyles[] = {
    {"fsSolid", LineStyle::Solid},
    {"fsDash", LineStyle::Dash},
    {"fsDot", LineStyle::Dot},
    {"fsDashDot", LineStyle::DashDot},
    {"fsDashDotDot", LineStyle::DashDotDot},
    {"fsDouble", LineStyle::Double},
    {"fsAltDot", LineStyle::Dot},
    {"fsSquare", LineStyle::Dot},
};

// A name missing from any table gives nullopt, and each caller picks its own fallback.
constexpr EnumName<HAlign> kHAligns[] = {
    {"haLeft", HAlign::Left},
    {"haRight", HAlign::Right},
    {"haCenter", HAlign::Center},
    {"haBlock", HAlign::Block},
};

constexpr EnumName<VAlign> kVAligns[] = {
    {"vaTop", VAlign::Top},
    {"vaBottom", VAlign::Bottom},
    {"vaCenter", VAlign::Center},
};

constexpr EnumName<ViewAlign> kViewAligns[] = {
    {"baNone", ViewAlign::None},     {"baLeft", ViewAlign::Left},   {"baRight", ViewAlign::Right},
    {"baCenter", ViewAlign::Center}, {"baWidth", ViewAlign::Width}, {"baBottom", ViewAlign::Bottom},
    {"baClient", ViewAlign::Client},
};

// ReadFill turns bsClear into no fill, and any style other than bsSolid and bsClear into a hatch
// drawn in the written colour.
constexpr EnumName<FillStyle> kFillStyles[] = {
    {"bsSolid", FillStyle::Solid},           {"bsClear", FillStyle::Clear},
    {"bsHorizontal", FillStyle::Horizontal}, {"bsVertical", FillStyle::Vertical},
    {"bsFDiagonal", FillStyle::FDiagonal},   {"bsBDiagonal", FillStyle::BDiagonal},
    {"bsCross", FillStyle::Cross},           {"bsDiagCross", FillStyle::DiagCross},
};

constexpr EnumName<FormatKind> kFormatKinds[] = {
    {"fkText", FormatKind::Text},
    {"fkNumeric", FormatKind::Numeric},
    {"fkDateTime", FormatKind::DateTime},
    {"fkBoolean", FormatKind::Boolean},
};

// There are three stretch modes, each with a value of its own.
constexpr EnumName<StretchMode> kStretchModes[] = {
    {"smDontStretch", StretchMode::None},
    {"smActualHeight", StretchMode::ActualHeight},
    {"smMaxHeight", StretchMode::MaxHeight},
};

constexpr EnumName<ShapeKind> kShapeKinds[] = {
    {"skRectangle", ShapeKind::Rectangle}, {"skRoundRectangle", ShapeKind::RoundRectangle},
    {"skEllipse", ShapeKind::Ellipse},     {"skTriangle", ShapeKind::Triangle},
    {"skDiamond", ShapeKind::Diamond},     {"skDiagonal1", ShapeKind::Diagonal1},
    {"skDiagonal2", ShapeKind::Diagonal2},
};

constexpr EnumName<GradientStyle> kGradientStyles[] = {
    {"gsHorizontal", GradientStyle::Horizontal}, {"gsVertical", GradientStyle::Vertical},
    {"gsElliptic", GradientStyle::Elliptic},     {"gsRectangle", GradientStyle::Rectangle},
    {"gsVertCenter", GradientStyle::VertCenter}, {"gsHorizCenter", GradientStyle::HorizCenter},
};

// The checked marks (cs) and the unchecked ones (us) share the drawing.
constexpr EnumName<CheckMark> kCheckMarks[] = {
    {"csCross", CheckMark::Cross},         {"csCheck", CheckMark::Check},
    {"csLineCross", CheckMark::LineCross}, {"csPlus", CheckMark::Plus},
    {"usEmpty", CheckMark::None},          {"usCross", CheckMark::Cross},
    {"usLineCross", CheckMark::LineCross}, {"usMinus", CheckMark::Minus},
};

// Orientation is kept as a bool, with true meaning landscape; any other name gives nullopt, not
// portrait.
constexpr EnumName<bool> kLandscape[] = {
    {"poPortrait", false},
    {"poLandscape", true},
};

// Both moving modes give true, so the model keeps whether an object can shift, not when it shifts.
constexpr EnumName<bool> kShifts[] = {
    {"smAlways", true},
    {"smWhenOverlapped", true},
    {"smDontShift", false},
};

// pmDefault gives 0 and the three other modes all give 1, so only whether the mode is the default
// survives.
constexpr EnumName<int> kPrintModes[] = {
    {"pmDefault", 0},
    {"pmSplit", 1},
    {"pmJoin", 1},
    {"pmScale", 1},
};

}  // namespace

// Each accessor returns a span over a static array that stays valid for the whole program; the
// table itself is not copied.
std::span<const EnumName<BandKind>> BandKindNames() {
  return kBandKinds;
}
std::span<const EnumName<ViewKind>> ViewKindNames() {
  return kViewKinds;
}
// ReadFrame falls back to Solid for an unknown Frame.Style, and to the shared line's style for an
// unknown side style.
std::span<const EnumName<LineStyle>> LineStyleNames() {
  return kLineStyles;
}
std::span<const EnumName<HAlign>> HAlignNames() {
  return kHAligns;
}
std::span<const EnumName<VAlign>> VAlignNames() {
  return kVAligns;
}
std::span<const EnumName<ViewAlign>> ViewAlignNames() {
  return kViewAligns;
}
// ReadFill parses both Fill.Style and BrushStyle with this table and uses Solid when a name is
// unknown.
std::span<const EnumName<FillStyle>> FillStyleNames() {
  return kFillStyles;
}
std::span<const EnumName<FormatKind>> FormatKindNames() {
  return kFormatKinds;
}
std::span<const EnumName<StretchMode>> StretchModeNames() {
  return kStretchModes;
}
std::span<const EnumName<ShapeKind>> ShapeKindNames() {
  return kShapeKinds;
}
std::span<const EnumName<GradientStyle>> GradientStyleNames() {
  return kGradientStyles;
}
std::span<const EnumName<CheckMark>> CheckMarkNames() {
  return kCheckMarks;
}
std::span<const EnumName<bool>> LandscapeNames() {
  return kLandscape;
}
std::span<const EnumName<bool>> ShiftNames() {
  return kShifts;
}
// The caller receives only the 0 or 1 from the table above, never the mode's name.
std::span<const EnumName<int>> PrintModeNames() {
  return kPrintModes;
}

}  // namespace quenlap::report::detail
