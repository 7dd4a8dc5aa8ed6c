// Tables: columns with widths, rows with heights and a cell per column in every row. Each cell is
// read as a text object and placed at its column and row, spanning as many as it says; the cells
// a span covers are still in the file and are left out.
#include <algorithm>
#include <string>

#include "report/TemplateElements.h"
#include "report/TemplateEnums.h"

namespace quenlap::report::detail {

namespace {

// A table past these is a damaged or hostile file: the rest is left out, with a message.
constexpr int kMaxColumns = 256;
constexpr int kMaxRows = 2048;
constexpr int kMaxCells = 20000;

// The designer keeps an aligned object's place in its cell as it does in a band: resolved here,
// where the cell's box is known.
void AlignInCell(View& v, double width, double height) {
  switch (v.align) {
    case ViewAlign::None:
      break;
    case ViewAlign::Left:
      v.left = 0;
      break;
    case ViewAlign::Right:
      v.left = width - v.width;
      break;
    case ViewAlign::Center:
      v.left = (width - v.width) / 2;
      break;
    case ViewAlign::Width:
      v.left = 0;
      v.width = width;
      break;
    case ViewAlign::Bottom:
      v.top = height - v.height;
      break;
    case ViewAlign::Client:
      v.left = v.top = 0;
      v.width = width;
      v.height = height;
      break;
  }
  v.align = ViewAlign::None;
}

// A span as written, kept inside the table.
int Span(const pugi::xml_node& cell, const char* name, int from, int count) {
  const std::optional<double> n = ParseNumber(TextOf(cell.attribute(name).value()));
  const int span = n && *n >= 1 && *n < 1e6 ? static_cast<int>(*n) : 1;
  return std::min(span, count - from);
}

bool Named(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

}  // namespace

bool ElementReader::ReadTableOrDotMatrix(const pugi::xml_node& node, const Font& parentFont,
                                         std::vector<View>& views) {
  const std::string_view name = node.name();
  if (name == "TfrxTableObject") {
    ReadTable(node, parentFont, views);
  } else if (name == "TfrxDMPMemoView" || name == "TfrxDMPLineView") {
    views.push_back(ReadDotMatrixView(node, name));
  } else if (name == "TfrxDMPCommand") {
    // Escape codes for a dot-matrix printer; its attributes are read so that only what the
    // table of attributes without effect does not name is told.
    Attrs a(node, argb_);
    View box;
    ReadBox(a, box);
    IgnoreWithoutEffect(a, AttrHolder::Object);
    Leftover(a, node.name());
  } else {
    return false;
  }
  return true;
}

// A table's columns (their left edges from the table's, and its right edge last) and its rows.
struct TableGrid {
  std::vector<double> columnLeft{0};
  std::vector<double> rowTop{0};
  std::vector<pugi::xml_node> rows;
  bool cut = false;  // columns or rows past the caps
  int Columns() const { return static_cast<int>(columnLeft.size()) - 1; }
  int Rows() const { return static_cast<int>(rowTop.size()) - 1; }
};

TableGrid ElementReader::ReadTableGrid(const pugi::xml_node& node) {
  TableGrid grid;
  for (const pugi::xml_node& child : node.children()) {
    if (Named(child, "TfrxTableColumn")) {
      if (grid.Columns() >= kMaxColumns) {
        grid.cut = true;
        continue;
      }
      Attrs c(child, argb_);
      double width = 0;  // the designer writes every width but 0
      c.Set("Width", width);
      grid.columnLeft.push_back(grid.columnLeft.back() + std::max(0.0, width));
      c.Ignore({"Name", "MinWidth", "MaxWidth"});
      c.IgnoreAt("AutoSize", {"False", "false"});
      IgnoreWithoutEffect(c, AttrHolder::Object);
      Leftover(c, child.name());
    } else if (Named(child, "TfrxTableRow")) {
      grid.rows.push_back(child);
    } else if (child.type() == pugi::node_element) {
      unknownKinds_.insert(std::string(node.name()) + "." + child.name());
    }
  }
  const std::size_t rows =
      std::min<std::size_t>({grid.rows.size(), kMaxRows,
                             static_cast<std::size_t>(kMaxCells / std::max(grid.Columns(), 1))});
  grid.cut = grid.cut || rows < grid.rows.size();
  grid.rows.resize(rows);
  for (const pugi::xml_node& row : grid.rows) {
    Attrs r(row, argb_);
    double height = 0;
    r.Set("Height", height);
    grid.rowTop.push_back(grid.rowTop.back() + std::max(0.0, height));
    r.Ignore({"Name", "MinHeight", "MaxHeight"});
    r.IgnoreAt("AutoSize", {"False", "false"});
    IgnoreWithoutEffect(r, AttrHolder::Object);
    Leftover(r, row.name());
  }
  return grid;
}

View ElementReader::ReadCell(const pugi::xml_node& cell, const Font& parentFont) {
  // The cell without what it has beside a text's attributes: its spans and its objects.
  pugi::xml_document scratch;
  pugi::xml_node copy = scratch.append_copy(cell);
  copy.remove_attribute("ColSpan");
  copy.remove_attribute("RowSpan");
  std::vector<pugi::xml_node> objects;
  for (const pugi::xml_node& child : copy.children()) {
    if (child.type() == pugi::node_element && ParseEnum(ViewKindNames(), child.name())) {
      objects.push_back(child);
    }
  }
  for (const pugi::xml_node& object : objects) copy.remove_child(object);
  return ReadView(copy, ViewKind::Memo, parentFont);
}

void ElementReader::ReadTable(const pugi::xml_node& node, const Font& parentFont,
                              std::vector<View>& views) {
  Attrs a(node, argb_);
  View table;
  table.font = parentFont;
  ReadBox(a, table);
  IgnoreWithoutEffect(a, AttrHolder::Object);
  // The designer stores an aligned table at the place its alignment gave it, and its size is
  // that of its columns and rows.
  a.Ignore({"Align", "Width", "Height", "ColumnCount", "RowCount", "ShiftMode", "GroupIndex"});
  Leftover(a, node.name());

  TableGrid grid = ReadTableGrid(node);
  const int columns = grid.Columns(), rows = grid.Rows();
  // Which places of the grid a span already covers.
  std::vector<char> covered(static_cast<std::size_t>(rows) * columns, 0);
  for (int r = 0; r < rows; ++r) {
    int col = 0;
    for (const pugi::xml_node& cell : grid.rows[r].children()) {
      if (!Named(cell, "TfrxTableCell")) {
        if (cell.type() == pugi::node_element) unknownKinds_.insert(cell.name());
        continue;
      }
      if (col >= columns) {
        grid.cut = true;
        break;
      }
      const int c = col++;
      if (covered[static_cast<std::size_t>(r) * columns + c]) continue;
      const int colSpan = Span(cell, "ColSpan", c, columns);
      const int rowSpan = Span(cell, "RowSpan", r, rows);
      for (int i = r; i < r + rowSpan; ++i) {
        std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(i) * columns + c, colSpan, 1);
      }
      View v = ReadCell(cell, table.font);
      v.left = table.left + grid.columnLeft[c];
      v.top = table.top + grid.rowTop[r];
      v.width = grid.columnLeft[c + colSpan] - grid.columnLeft[c];
      v.height = grid.rowTop[r + rowSpan] - grid.rowTop[r];
      v.align = ViewAlign::None;
      if (!table.visible) v.visible = false;
      views.push_back(v);
      ReadCellObjects(cell, v, views);
    }
  }
  if (grid.cut) {
    result_.problems.push_back("The table \"" + table.name + "\" has more cells than its " +
                               std::to_string(columns) + " columns hold, or more than " +
                               std::to_string(kMaxCells) + "; the rest is left out.");
  }
}

void ElementReader::ReadCellObjects(const pugi::xml_node& cell, const View& box,
                                    std::vector<View>& views) {
  for (const pugi::xml_node& child : cell.children()) {
    if (child.type() != pugi::node_element) continue;
    const auto kind = ParseEnum(ViewKindNames(), child.name());
    if (!kind) continue;  // read with the cell's text, which tells what it does not know
    View v = ReadView(child, *kind, box.font);
    AlignInCell(v, box.width, box.height);
    v.left += box.left;
    v.top += box.top;
    if (!box.visible) v.visible = false;
    views.push_back(std::move(v));
  }
}

}  // namespace quenlap::report::detail
