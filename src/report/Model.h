// The report as a template describes it: report settings, pages, bands and the objects on them,
// each property with the designer's default when the template leaves it out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Units.h"

namespace quenlap::report {

using rtl::kUnitsPerMm;

// An RGB colour, or none (transparent).
struct Color {
  std::uint32_t rgb = 0;  // 0xRRGGBB
  bool none = false;

  static Color None() { return {0, true}; }
  static Color Rgb(std::uint32_t rgb) { return {rgb, false}; }
  bool operator==(const Color&) const = default;
};

enum FontStyle : int { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

struct Font {
  std::string name = "Arial";
  double height = -13;  // pixels at 96 per inch; negative: without internal leading
  Color color;
  int style = 0;  // FontStyle bits
  int charset = 1;
};

enum class LineStyle { Solid, Dash, Dot, DashDot, DashDotDot, Double };

struct FrameLine {
  Color color;
  double width = 1;
  LineStyle style = LineStyle::Solid;
};

enum FrameSide : int { kFrameLeft = 1, kFrameRight = 2, kFrameTop = 4, kFrameBottom = 8 };

struct Frame {
  int typ = 0;  // FrameSide bits
  FrameLine left, right, top, bottom;
  // A shadow along the right and bottom edges, inside the object's box: the object takes the
  // rest.
  bool dropShadow = false;
  double shadowWidth = 4;
  Color shadowColor = Color::Rgb(0);
};

enum class HAlign { Left, Right, Center, Block };
enum class VAlign { Top, Bottom, Center };
enum class FormatKind { Text, Numeric, DateTime, Boolean };

struct DisplayFormat {
  FormatKind kind = FormatKind::Text;
  std::string formatStr;
  std::string decimalSeparator;  // empty: the system's
};

// How an object's height follows its content in a band that may grow.
enum class StretchMode { None, ActualHeight, MaxHeight };

enum class ViewKind {
  Memo,
  SysMemo,
  Line,
  Shape,
  Picture,
  Barcode,
  Barcode2D,
  CheckBox,
  Rich,
  Gradient,
  Cross,  // a cross-tab: laid out into text objects (CrossTab.h)
  Chart   // a chart (Chart.h)
};
enum class ShapeKind {
  Rectangle,
  RoundRectangle,
  Ellipse,
  Triangle,
  Diamond,
  Diagonal1,
  Diagonal2
};

// What a text object takes on while its condition holds.
struct Highlight {
  std::string condition;  // an expression of the script's language; <Value> is the object's value
  bool applyFont = true, applyFill = true, applyFrame = false;
  Font font{"Arial", -13, Color::Rgb(0xFF0000)};
  Color fill = Color::None();
  Frame frame;
  bool visible = true;
};

struct MemoProps {
  std::string text;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  bool wordWrap = true;
  bool clipped = true;
  bool allowExpressions = true;
  bool allowHtmlTags = false;
  bool hideZeros = false;
  bool autoWidth = false;   // the box takes its text's width
  bool wordBreak = false;   // lines are filled up, breaking words anywhere
  bool underlines = false;  // ruled lines under every line of text, down the whole box
  std::string exprOpen = "[", exprClose = "]";
  double gapX = 2, gapY = 1, lineSpacing = 2, charSpacing = 0, paragraphGap = 0;
  int rotation = 0;
  DisplayFormat displayFormat;
  std::vector<DisplayFormat> formats;  // one per expression, in order, when given
  std::string dataSetName, dataField;
  std::vector<Highlight> highlights;  // applied in order, each whose condition holds
  bool suppressRepeated = false;      // blank where the text is the one printed before it
  std::string flowTo;  // the text object that prints what does not fit in this one's box
};

struct ShapeProps {
  ShapeKind kind = ShapeKind::Rectangle;
  int curve = 0;
};

struct LineProps {
  bool diagonal = false;
  bool arrowStart = false, arrowEnd = false;
  double arrowWidth = 5, arrowLength = 20;  // units: half the head's breadth, its length
  bool arrowSolid = false;                  // a filled head; else two strokes
};

// A picture's bytes, shared by every place it prints: a page run a thousand times, or a thousand
// rows, hold them once.
using ImageBytes = std::shared_ptr<const std::string>;

inline const std::string& BytesOf(const ImageBytes& image) {
  static const std::string kNone;
  return image ? *image : kNone;
}

inline ImageBytes MakeImage(std::string bytes) {
  return bytes.empty() ? nullptr : std::make_shared<const std::string>(std::move(bytes));
}

struct PictureProps {
  ImageBytes image;  // JPEG, PNG or BMP bytes; null: none
  bool center = false;
  bool stretched = true;
  bool keepAspectRatio = true;
  bool transparent = false;
  std::string dataSetName, dataField;
  std::string fileLink;  // a file the designer would load: never read (see Preparation)
};

// Where a barcode's human-readable text goes and in which font (none: the object's).
struct BarcodeTextSettings {
  std::optional<Font> font;
  bool top = false;  // above the bars
};

struct BarcodeProps {
  std::string barType = "bcCode39";
  std::string expression;  // e.g. <FR1."ID_DOCUMENT">; empty: `text` or the data field
  std::string text = "12345678";
  std::string dataSetName, dataField;
  bool showText = true;
  bool calcCheckSum = false;
  double wideBarRatio = 2;
  double zoom = 1;
  int rotation = 0;
  Color colorBar;
  HAlign hAlign = HAlign::Left;
  // The text of the main symbol, and of the add-on kinds (bcCodeUPC_Supp2/5).
  BarcodeTextSettings textSettings, supSettings;
  // Two-dimensional kinds.
  std::string encoding, errorLevels;
  double pixelSize = 4;
  int quietZone = 0;
};

// The marks a check box draws.
enum class CheckMark { None, Cross, Check, LineCross, Plus, Minus };

struct CheckBoxProps {
  bool checked = true;
  CheckMark checkStyle = CheckMark::Cross;   // when checked
  CheckMark uncheckStyle = CheckMark::None;  // when not
  Color checkColor = Color::Rgb(0);
  std::string expression;  // a script expression; else the data field; else `checked`
  std::string dataSetName, dataField;
};

// A stretch of rich text in one character format.
struct RichRun {
  std::string text;      // UTF-8; "\t" a tab, "\n" a line break within the paragraph
  std::string fontName;  // empty: the object's font
  double size = 12;      // points; 0: the object's font size
  int style = 0;         // FontStyle bits
  Color color;
  bool operator==(const RichRun&) const = default;
};

struct RichParagraph {
  HAlign align = HAlign::Left;
  // Points: space above and below, indents from the box's sides, the first line's own indent
  // (negative: a hanging first line).
  double spaceBefore = 0, spaceAfter = 0, leftIndent = 0, rightIndent = 0, firstIndent = 0;
  double lineSpacing = 1;  // times the font's own
  // Never empty: an empty paragraph holds one empty run, whose font gives its height.
  std::vector<RichRun> runs;
  bool operator==(const RichParagraph&) const = default;
};

enum class GradientStyle { Horizontal, Vertical, Elliptic, Rectangle, VertCenter, HorizCenter };

// Horizontal runs from the left edge's colour to the right edge's, Vertical from top to bottom;
// the centred and shaped styles from the edges to the centre.
struct GradientProps {
  Color begin = Color::Rgb(0xFFFFFF);
  Color end = Color::Rgb(0x808080);
  GradientStyle style = GradientStyle::Horizontal;
};

struct CrossProps;
struct ChartProps;

// Where an object keeps itself in its band (or page) whatever its designed place.
enum class ViewAlign { None, Left, Right, Center, Width, Bottom, Client };

// How a box is filled: with its fill colour, not at all, or with lines in its hatch colour over
// its fill colour (which may be none).
enum class FillStyle { Solid, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

struct View {
  ViewKind kind = ViewKind::Memo;
  std::string className;  // the element's, where kinds share one (TfrxCrossView, TfrxDBCrossView)
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;  // units, relative to the band or page
  bool visible = true;
  std::string style;  // a style of the report, applied when loaded
  ViewAlign align = ViewAlign::None;
  StretchMode stretchMode = StretchMode::None;
  bool shifts = true;  // moves down when an object above it grows
  Font font;
  bool parentFont = true;
  Frame frame;
  Color fill = Color::None();
  FillStyle fillStyle = FillStyle::Solid;
  Color hatch = Color::Rgb(0);  // the lines of a hatched fill
  double glassBlend = 0;        // a glass fill: the upper half this much nearer white (0 to 1)
  std::string onBeforePrint, onAfterPrint, onAfterData;
  MemoProps memo;
  ShapeProps shape;
  LineProps line;
  PictureProps picture;
  BarcodeProps barcode;
  CheckBoxProps checkBox;
  // Rich text: its paragraphs; its insets, expressions and data field are in `memo`.
  std::vector<RichParagraph> rich;
  GradientProps gradient;
  std::shared_ptr<const CrossProps> cross;  // set for a cross-tab
  std::shared_ptr<const ChartProps> chart;  // set for a chart; prepared: with its points
};

// Another report page laid out from the top of a box on a band or page; the box's height cuts
// nothing and the band grows to hold what the page prints. Without PrintOnParent that goes on over
// the next pages; with it the content is the band's, as its texts are.
struct Subreport {
  std::string name;
  std::string page;                                 // the report page it shows
  double left = 0, top = 0, width = 0, height = 0;  // units, relative to the band or page
  bool visible = true;
  bool printOnParent = false;
  ViewAlign align = ViewAlign::None;
  bool shifts = true;  // moves down with the objects above it that stretch, as objects do
  std::string onBeforePrint, onAfterPrint;
};

enum class BandKind {
  ReportTitle,
  ReportSummary,
  PageHeader,
  PageFooter,
  ColumnHeader,
  ColumnFooter,
  Header,
  Footer,
  MasterData,
  DetailData,
  SubdetailData,
  DataBand4,
  DataBand5,
  DataBand6,
  GroupHeader,
  GroupFooter,
  Child,
  Overlay,
};

// A data band's depth: masters at 1, their details at 2 and so on; 0 for other bands.
constexpr int DataLevel(BandKind kind) {
  switch (kind) {
    case BandKind::MasterData:
      return 1;
    case BandKind::DetailData:
      return 2;
    case BandKind::SubdetailData:
      return 3;
    case BandKind::DataBand4:
      return 4;
    case BandKind::DataBand5:
      return 5;
    case BandKind::DataBand6:
      return 6;
    default:
      return 0;
  }
}

constexpr bool IsDataBand(BandKind kind) {
  return DataLevel(kind) > 0;
}

struct Band {
  BandKind kind = BandKind::MasterData;
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  Font font;
  bool parentFont = true;
  Frame frame;
  Color fill = Color::None();
  FillStyle fillStyle = FillStyle::Solid;
  Color hatch = Color::Rgb(0);
  std::string dataSetName;
  std::string filter;  // data bands: an expression; rows for which it is false are left out
  bool footerAfterEach = false;  // data bands: the footer follows every row
  std::string onMasterDetail;    // data bands: before each row's details
  // A vertical data band prints its rows left to right, one column each: in every band it
  // crosses, the objects of its own that lie within that band.
  bool vertical = false;
  int rowCount = 0;  // data bands: 0 iterates the data set, N prints N rows without data
  int columns = 0;
  double columnWidth = 0, columnGap = 0;
  std::string child;      // name of the child band printed after this one
  std::string condition;  // group headers
  bool startNewPage = false;
  bool stretched = false;  // grows with objects that stretch
  // Page headers and footers: on the report's first and last pages; on a report of one page
  // whatever those two say.
  bool printOnFirstPage = true;
  bool printOnLastPage = true;
  bool printOnSinglePage = false;
  bool printIfDetailEmpty = false;  // data bands: a row prints though its details have no rows
  // Paging: headers print again on each page their rows go on to; bands kept on one page with
  // what follows them; a band too tall for the room left split between its objects.
  bool reprintOnNewPage = false;
  bool keepTogether = false, keepHeader = false, keepFooter = false, keepChild = false;
  bool allowSplit = false;
  bool printChildIfInvisible = false;
  bool resetPageNumbers = false;  // group headers: Page# and TotalPages# count per group
  // Drill-down group headers: the group prints folded, its header only (and its footer when
  // showFooterIfDrillDown), unless expandDrillDown unfolds it.
  bool drillDown = false, expandDrillDown = false, showFooterIfDrillDown = false;
  bool hideIfSingleDataRecord = false;  // group footers: left off a group of one row
  std::string onBeforePrint, onAfterPrint, onAfterCalcHeight;
  std::vector<View> views;
  std::vector<Subreport> subreports;
};

struct Page {
  std::string name;
  bool visible = true;  // a hidden page is laid out only where a subreport shows it
  double paperWidth = 210, paperHeight = 297;  // millimetres
  int paperSize = 9;
  bool landscape = false;
  double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;  // millimetres
  bool mirrorMargins = false;
  int columns = 0;
  double columnWidth = 0;  // millimetres
  std::vector<double> columnPositions;
  Frame frame;
  Font font;
  bool titleBeforeHeader = true;
  bool printIfEmpty = true;
  bool printOnPreviousPage = false;  // starts in the room the previous page left
  bool endlessHeight = false;        // one page as long as its content (receipt rolls)
  bool endlessWidth = false;         // pages as wide as their content
  int pageCount = 1;                 // the page's content runs this many times
  bool resetPageNumbers = false;     // Page# and TotalPages# count from this page's first page
  ImageBytes backPicture;            // drawn over the whole paper, behind all
  bool backPictureStretched = true;  // else at its own size in the paper's corner
  std::string onBeforePrint;
  std::vector<Band> bands;
  std::vector<View> views;  // objects lying directly on the page
  std::vector<Subreport> subreports;
};

struct PrintOptions {
  std::string printer = "Default";
  std::int32_t copies = 1;
  bool collate = true;
  std::string pageNumbers;
  int printMode = 0;
  bool reverse = false;
  bool showDialog = true;
};

struct Variable {
  std::string name;
  std::string value;  // an expression
};

struct Style {
  std::string name;
  std::optional<Font> font;
  std::optional<Frame> frame;
  std::optional<Color> fill;
};

// A control of a dialog page, or the page itself. A label job shows no dialog: the script reads
// what the template stores (see DialogForms).
struct DialogControl {
  std::string name;
  std::string kind;  // as the template names it: TfrxEditControl, TfrxDialogPage
  std::vector<std::pair<std::string, std::string>> properties;  // attribute names and values
};

// A query, table or connection of a database the template holds. A label's data is its label
// record: none of them is ever opened, and a data band on one has no rows.
struct DatabaseComponent {
  std::string name;
  std::string userName;  // what data bands and the data-set list call a query or table
};

struct Report {
  std::string version;
  PrintOptions printOptions;
  std::string scriptLanguage = "PascalScript";
  std::string scriptText;
  std::vector<std::string> dataSets;  // the data-set list, by name
  std::vector<Variable> variables;
  std::vector<Style> styles;
  std::string password;
  std::string onReportPrint;
  std::string onStartReport;
  // The report's own data set: its pages run once for each of its rows.
  std::string dataSetName;
  bool doublePass = false;
  std::vector<Page> pages;  // report pages only; the data page holds nothing we use
  // The names of all the template's components, those nothing reads (queries) included.
  std::vector<std::string> componentNames;
  std::vector<DialogControl> dialogControls;  // of the dialog pages, which are not shown
  std::vector<DatabaseComponent> databaseComponents;
};

}  // namespace quenlap::report
