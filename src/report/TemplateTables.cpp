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

  std::vector<double> columnLeft{0};
  std::vector<pugi::xml_node> rows;
  bool cut = false;
  for (const pugi::xml_node& child : node.children()) {
    if (Named(child, "TfrxTableColumn")) {
      if (columnLeft.size() > kMaxColumns) {
        cut = true;
        continue;
      }
      Attrs c(child, argb_);
      double width = 0;  // the designer writes every width but 0
      c.Set("Width", width);
      columnLeft.push_back(columnLeft.back() + std::max(0.0, width));
      c.Ignore({"Name", "MinWidth", "MaxWidth"});
      c.IgnoreAt("AutoSize", {"False", "false"});
      IgnoreWithoutEffect(c, AttrHolder::Object);
      Leftover(c, child.name());
    } else if (Named(child, "TfrxTableRow")) {
      if (rows.size() >= kMaxRows) {
        cut = true;
        continue;
      }
      rows.push_back(child);
    } else if (child.type() == pugi::node_element) {
      unknownKinds_.insert(std::string(node.name()) + "." + child.name());
    }
  }
  const int columns = static_cast<int>(columnLeft.size()) - 1;
  const int rowCount = static_cast<int>(std::min<std::size_t>(
      rows.size(), columns > 0 ? static_cast<std::size_t>(kMaxCells / columns) : rows.size()));
  cut = cut || rowCount < static_cast<int>(rows.size());
  std::vector<double> rowTop{0};
  for (int r = 0; r < rowCount; ++r) {
    Attrs ra(rows[r], argb_);
    double height = 0;
    ra.Set("Height", height);
    rowTop.push_back(rowTop.back() + std::max(0.0, height));
    ra.Ignore({"Name", "MinHeight", "MaxHeight"});
    ra.IgnoreAt("AutoSize", {"False", "false"});
    IgnoreWithoutEffect(ra, AttrHolder::Object);
    Leftover(ra, rows[r].name());
  }

  // Which grid places a span already covers.
  std::vector<char> covered(static_cast<std::size_t>(rowCount) * std::max(columns, 0), 0);
  for (int r = 0; r < rowCount; ++r) {
    int c = 0;
    for (const pugi::xml_node& cell : rows[r].children()) {
      if (!Named(cell, "TfrxTableCell")) {
        if (cell.type() == pugi::node_element) unknownKinds_.insert(cell.name());
        continue;
      }
      if (c >= columns) {
        cut = true;
        break;
      }
      const int col = c++;
      if (covered[static_cast<std::size_t>(r) * columns + col]) continue;
      const int colSpan = Span(cell, "ColSpan", col, columns);
      const int rowSpan = Span(cell, "RowSpan", r, rowCount);
      for (int i = r; i < r + rowSpan; ++i) {
        for (int j = col; j < col + colSpan; ++j)
          covered[static_cast<std::size_t>(i) * columns + j] = 1;
      }
      // The cell without what it has beside a text's attributes: its span and its objects.
      pugi::xml_document scratch;
      pugi::xml_node copy = scratch.append_copy(cell);
      copy.remove_attribute("ColSpan");
      copy.remove_attribute("RowSpan");
      while (pugi::xml_node object = copy.find_child([](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && ParseEnum(ViewKindNames(), n.name());
      })) {
        copy.remove_child(object);
      }
      View v = ReadView(copy, ViewKind::Memo, table.font);
      v.left = table.left + columnLeft[col];
      v.top = table.top + rowTop[r];
      v.width = columnLeft[col + colSpan] - columnLeft[col];
      v.height = rowTop[r + rowSpan] - rowTop[r];
      v.align = ViewAlign::None;
      if (!table.visible) v.visible = false;
      views.push_back(v);
      ReadCellObjects(cell, views.back(), views);
    }
  }
  if (cut) {
    result_.problems.push_back("The table \"" + table.name + "\" has more than " +
                               std::to_string(kMaxCells) +
                               " cells or cells past its columns; the rest is left out.");
  }
}

void ElementReader::ReadCellObjects(const pugi::xml_node& cell, const View& box,
                                    std::vector<View>& views) {
  for (const pugi::xml_node& child : cell.children()) {
    if (child.type() != pugi::node_element) continue;
    const auto kind = ParseEnum(ViewKindNames(), child.name());
    if (!kind) continue;  // Formats, Highlights: read with the cell's text
    View v = ReadView(child, *kind, box.font);
    AlignInCell(v, box.width, box.height);
    v.left += box.left;
    v.top += box.top;
    if (!box.visible) v.visible = false;
    views.push_back(std::move(v));
  }
}

}  // namespace quenlap::report::detail
