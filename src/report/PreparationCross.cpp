// Cross-tabs laid out: the grid gathered from the data set, then a text object per header, cell
// and total, taking the designer's text object of that part for font, frame, fill and format.
#include <algorithm>
#include <tuple>

#include "report/CrossTab.h"
#include "report/Formats.h"
#include "report/PreparationRun.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

// The designer's text object `i` of a part; a plain framed one when the template has none.
View PartMemo(const std::vector<View>& memos, std::size_t i, const View& cross) {
  if (i < memos.size()) return memos[i];
  if (!memos.empty()) return memos.front();
  View v;
  v.font = cross.font;
  v.frame.typ = kFrameLeft | kFrameRight | kFrameTop | kFrameBottom;
  v.memo.gapX = v.memo.gapY = 3;
  v.memo.vAlign = VAlign::Center;
  return v;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Where runs of equal keys start: keys i and i+1 share a header at `level` when all their
// values up to it agree.
bool SameUpTo(const std::vector<Value>& a, const std::vector<Value>& b, std::size_t level) {
  const std::vector<Value> pa(
      a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(level + 1, a.size())));
  const std::vector<Value> pb(
      b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(level + 1, b.size())));
  return !CrossKeyLess(pa, pb) && !CrossKeyLess(pb, pa);
}

// The grid's texts and sizes, then its objects.
class CrossLayout {
 public:
  CrossLayout(const View& view, const CrossGrid& grid, TextMeasurer* measurer,
              const FormatSettings& settings)
      : view_(view), c_(*view.cross), grid_(grid), measurer_(measurer), settings_(settings) {
    rowLevels_ = std::max<std::size_t>(c_.rowFields.size(), 1);
    columnLevels_ = std::max<std::size_t>(c_.columnFields.size(), 1);
    cells_ = std::max<std::size_t>(grid.CellCount(), 1);
    span_ = c_.plainCells ? cells_ : 1;
    cellHeader_ = c_.plainCells && cells_ > 1 && c_.showColumnHeader;
  }

  // Lays the grid out into `objects` from the cross-tab's corner; returns its bottom.
  double Place(std::vector<PreparedObject>& objects);
  double Right() const { return x_.back(); }

 private:
  std::string Text(const View& memo, const Value& v) const {
    if (v.IsNull()) return {};
    if (memo.memo.hideZeros && v.type == Value::Type::Number && v.number == 0) return {};
    return FormatValue(v, memo.memo.displayFormat, settings_);
  }
  // The width a column of `memo`s needs for `texts`.
  double Width(const View& memo, const std::vector<std::string>& texts) const {
    if ((!c_.autoSize || !measurer_) && memo.width > 0) return memo.width;
    if (!measurer_) return 80;
    double w = 2 * memo.memo.gapX + 4;
    for (const std::string& t : texts) w = std::max(w, measurer_->TextWidth(memo, t));
    return w;
  }
  double Height(const View& memo) const {
    if (memo.height > 0) return memo.height;
    return measurer_ ? measurer_->TextHeight(memo, "0") : 20;
  }
  View CellMemo(std::size_t k, bool totalRow, bool totalColumn) const {
    // Per place (the plain cell, the total line's, the total column's, the grand total) one
    // for each cell field.
    const std::size_t place = (totalColumn ? 2 : 0) + (totalRow ? 1 : 0);
    return PartMemo(c_.cellMemos, place * cells_ + k, view_);
  }
  // The caption of cell field `k` over plain cells, in the data columns or the total column.
  View CellHeaderMemo(std::size_t k, bool totalColumn) const {
    return PartMemo(c_.cellHeaderMemos, (totalColumn ? cells_ : 0) + k, view_);
  }
  std::string CellHeaderText(std::size_t k, bool totalColumn) const {
    const std::string text = CellHeaderMemo(k, totalColumn).memo.text;
    return !text.empty() ? text : k < c_.cellFields.size() ? c_.cellFields[k] : std::string();
  }
  // Left edge of data column `j` (the total column after the last), and of its cell `k` when
  // the cells stand side by side.
  double ColumnX(std::size_t j) const { return x_[rowLevels_ + j * span_]; }
  double CellX(std::size_t j, std::size_t k) const { return x_[rowLevels_ + j * span_ + k]; }
  void Put(View memo, double x, double y, double w, double h, const std::string& text,
           std::vector<PreparedObject>& objects) const {
    if (!memo.visible || w <= 0 || h <= 0) return;
    memo.kind = ViewKind::Memo;
    memo.name = view_.name;
    memo.left = x;
    memo.top = y;
    memo.width = w;
    memo.height = h;
    memo.align = ViewAlign::None;
    memo.stretchMode = StretchMode::None;
    memo.memo.text = text;
    memo.memo.allowExpressions = false;
    memo.memo.highlights.clear();
    objects.push_back({std::move(memo), text, std::nullopt});
  }
  // The caption over the columns, and over row header column `i`: the designer's texts, else
  // the fields' names.
  std::string TitleText() const {
    const std::string text = PartMemo(c_.cornerMemos, 1, view_).memo.text;
    return text.empty() ? Joined(c_.columnFields) : text;
  }
  std::string CornerText(std::size_t i) const {
    const std::string text = PartMemo(c_.cornerMemos, 3 + i, view_).memo.text;
    return !text.empty() ? text : i < c_.rowFields.size() ? c_.rowFields[i] : std::string();
  }
  void Columns();
  void HeaderLines(double& y, std::vector<PreparedObject>& objects);
  void DataLines(double& y, std::vector<PreparedObject>& objects);

  const View& view_;
  const CrossProps& c_;
  const CrossGrid& grid_;
  TextMeasurer* measurer_;
  const FormatSettings& settings_;
  std::size_t rowLevels_ = 1, columnLevels_ = 1, cells_ = 1;
  std::size_t span_ = 1;     // columns a column key takes: one per cell field when plain
  bool cellHeader_ = false;  // a line naming the plain cells under the column headers
  // Left edges: row header columns, data columns (a column per cell field of each when plain),
  // total column, end.
  std::vector<double> x_;
};

void CrossLayout::Columns() {
  const auto& rows = grid_.RowKeys();
  const auto& columns = grid_.ColumnKeys();
  x_.assign(1, view_.left);
  for (std::size_t i = 0; i < rowLevels_; ++i) {
    const View memo = PartMemo(c_.rowMemos, i, view_);
    std::vector<std::string> texts;
    for (const auto& key : rows) texts.push_back(i < key.size() ? Text(memo, key[i]) : "");
    texts.push_back(PartMemo(c_.rowTotalMemos, i, view_).memo.text);
    if (c_.showCorner) texts.push_back(CornerText(i));
    x_.push_back(x_.back() + (c_.showRowHeader ? Width(memo, texts) : 0));
  }
  for (std::size_t j = 0; j <= columns.size(); ++j) {
    const bool total = j == columns.size();
    if (total && !c_.showColumnTotal) break;
    const View header = total ? PartMemo(c_.columnTotalMemos, 0, view_)
                              : PartMemo(c_.columnMemos, columnLevels_ - 1, view_);
    const std::string headerText = total                ? header.memo.text
                                   : columns[j].empty() ? std::string()
                                                        : Text(header, columns[j].back());
    const double left = x_.back();
    for (std::size_t s = 0; s < span_; ++s) {
      // A plain column shows its own cell field; a stacked one all of them.
      double w = 0;
      for (std::size_t k = c_.plainCells ? s : 0; k < (c_.plainCells ? s + 1 : cells_); ++k) {
        const View memo = CellMemo(k, false, total);
        std::vector<std::string> texts;
        for (std::size_t r = 0; r <= rows.size(); ++r) {
          texts.push_back(Text(memo, grid_.At(r, j, k)));
        }
        w = std::max(w, Width(memo, texts));
        if (cellHeader_) {
          w = std::max(w, Width(CellHeaderMemo(k, total), {CellHeaderText(k, total)}));
        }
      }
      x_.push_back(x_.back() + w);
    }
    // The header over the column's cells widens the last of them when it needs more.
    x_.back() = std::max(x_.back(), left + Width(header, {headerText}));
  }
  // The title over the columns widens the last of them when it needs more.
  if (c_.showTitle && c_.autoSize && measurer_) {
    const double need = Width(PartMemo(c_.cornerMemos, 1, view_), {TitleText()});
    x_.back() = std::max(x_.back(), x_[rowLevels_] + need);
  }
}

void CrossLayout::HeaderLines(double& y, std::vector<PreparedObject>& objects) {
  const auto& columns = grid_.ColumnKeys();
  const double dataLeft = x_[rowLevels_];
  if (c_.showTitle) {
    const View over = PartMemo(c_.cornerMemos, 0, view_);
    View title = PartMemo(c_.cornerMemos, 1, view_);
    const double h = Height(title);
    if (c_.showCorner) Put(over, x_[0], y, dataLeft - x_[0], h, over.memo.text, objects);
    Put(title, dataLeft, y, x_.back() - dataLeft, h, TitleText(), objects);
    y += h;
  }
  double lines = 0;
  std::vector<double> top;
  for (std::size_t j = 0; j < columnLevels_ && c_.showColumnHeader; ++j) {
    top.push_back(y + lines);
    lines += Height(PartMemo(c_.columnMemos, j, view_));
  }
  const double cellHeader = cellHeader_ ? Height(CellHeaderMemo(0, false)) : 0;
  if (c_.showCorner) {
    for (std::size_t i = 0; i < rowLevels_; ++i) {
      Put(PartMemo(c_.cornerMemos, 3 + i, view_), x_[i], y, x_[i + 1] - x_[i], lines + cellHeader,
          CornerText(i), objects);
    }
  }
  for (std::size_t j = 0; j < top.size(); ++j) {
    const View memo = PartMemo(c_.columnMemos, j, view_);
    for (std::size_t first = 0; first < columns.size();) {
      std::size_t end = first + 1;
      while (end < columns.size() && j + 1 < columnLevels_ &&
             SameUpTo(columns[first], columns[end], j)) {
        ++end;
      }
      const Value v = j < columns[first].size() ? columns[first][j] : Value::Null();
      Put(memo, ColumnX(first), top[j], ColumnX(end) - ColumnX(first), Height(memo), Text(memo, v),
          objects);
      first = end;
    }
  }
  const std::size_t columnCount = columns.size() + (c_.showColumnTotal ? 1 : 0);
  if (c_.showColumnTotal) {
    const View total = PartMemo(c_.columnTotalMemos, 0, view_);
    const std::size_t at = columns.size();
    Put(total, ColumnX(at), y, ColumnX(at + 1) - ColumnX(at), lines, total.memo.text, objects);
  }
  for (std::size_t j = 0; j < columnCount && cellHeader_; ++j) {
    const bool total = j == columns.size();
    for (std::size_t k = 0; k < cells_; ++k) {
      Put(CellHeaderMemo(k, total), CellX(j, k), y + lines, CellX(j, k + 1) - CellX(j, k),
          cellHeader, CellHeaderText(k, total), objects);
    }
  }
  y += lines + cellHeader;
}

void CrossLayout::DataLines(double& y, std::vector<PreparedObject>& objects) {
  const auto& rows = grid_.RowKeys();
  const std::size_t dataColumns = grid_.ColumnKeys().size();
  const std::size_t columnCount = dataColumns + (c_.showColumnTotal ? 1 : 0);
  std::vector<double> top;  // of each line, the total line last
  const double cellHeight = Height(CellMemo(0, false, false));
  const double lineHeight = cellHeight * static_cast<double>(cells_ / span_);
  const std::size_t lines = rows.size() + (c_.showRowTotal ? 1 : 0);
  for (std::size_t r = 0; r <= lines; ++r) top.push_back(y + lineHeight * r);
  for (std::size_t i = 0; i < rowLevels_; ++i) {
    const View memo = PartMemo(c_.rowMemos, i, view_);
    for (std::size_t first = 0; first < rows.size();) {
      std::size_t end = first + 1;
      while (end < rows.size() && i + 1 < rowLevels_ && SameUpTo(rows[first], rows[end], i)) ++end;
      const Value v = i < rows[first].size() ? rows[first][i] : Value::Null();
      Put(memo, x_[i], top[first], x_[i + 1] - x_[i], top[end] - top[first], Text(memo, v),
          objects);
      first = end;
    }
  }
  if (c_.showRowTotal) {
    const View total = PartMemo(c_.rowTotalMemos, 0, view_);
    Put(total, x_[0], top[rows.size()], x_[rowLevels_] - x_[0], lineHeight, total.memo.text,
        objects);
  }
  for (std::size_t r = 0; r < lines; ++r) {
    const bool totalRow = r >= rows.size();
    const std::size_t row = totalRow ? rows.size() : r;
    std::vector<std::size_t> joinedTo(cells_, 0);  // per cell field: columns a join took
    for (std::size_t j = 0; j < columnCount; ++j) {
      const bool totalColumn = j == dataColumns;
      for (std::size_t k = 0; k < cells_; ++k) {
        if (j < joinedTo[k]) continue;
        const View memo = CellMemo(k, totalRow, totalColumn);
        const std::string text = Text(memo, grid_.At(row, j, k));
        // Data columns side by side with the same text join into one (stacked cells only:
        // plain ones have other fields between them).
        std::size_t end = j + 1;
        while (c_.joinEqualCells && span_ == 1 && !totalColumn && !text.empty() &&
               end < dataColumns && Text(memo, grid_.At(row, end, k)) == text) {
          ++end;
        }
        joinedTo[k] = end;
        const double x = c_.plainCells ? CellX(j, k) : ColumnX(j);
        const double right = c_.plainCells ? CellX(j, k + 1) : ColumnX(end);
        const double cellTop = top[r] + (c_.plainCells ? 0 : cellHeight * static_cast<double>(k));
        Put(memo, x, cellTop, right - x, cellHeight, text, objects);
      }
    }
  }
  y = top[lines];
}

double CrossLayout::Place(std::vector<PreparedObject>& objects) {
  Columns();
  double y = view_.top;
  HeaderLines(y, objects);
  DataLines(y, objects);
  return y;
}

}  // namespace

double Preparation::PlaceCross(const View& view, std::vector<PreparedObject>& objects) {
  if (!view.cross) return 0;
  const CrossProps& c = *view.cross;
  // A cross-tab that goes on from another starts right of it, at its top.
  View placed = view;
  if (const auto next = nextCrosses_.find(rtl::LowerAscii(view.name)); next != nextCrosses_.end()) {
    std::tie(placed.left, placed.top) = next->second;
    nextCrosses_.erase(next);
  }
  std::vector<CrossFunction> functions = c.functions;
  const std::size_t cellCount = c.fromData ? c.cellFields.size() : 0;
  functions.resize(cellCount, CrossFunction::Sum);
  // A text object per cell field of each place: the places are bounded by their sum.
  CrossLimits limits;
  limits.cells /= std::max<std::size_t>(functions.size(), 1);
  CrossGrid grid(functions, limits);
  if (!c.fromData) {
    problems_.push_back("The cross-tab \"" + view.name +
                        "\" is filled by the script (AddValue), which this report engine does not "
                        "support; it prints without values.");
  } else if (DataSet* ds = values_.FindDataSet(c.dataSetName)) {
    // Goes through the whole data set; a data band going through the same one ends with it.
    CrossRecord record;
    auto fields = [&](const std::vector<std::string>& names, std::vector<Value>& out) {
      out.clear();
      for (const std::string& f : names) out.push_back(ds->FieldValue(f).value_or(Value::Null()));
    };
    std::size_t read = 0;  // one past the limit, for the grid to tell
    for (ds->First(); !ds->Eof() && read <= limits.records; ds->Next(), ++read) {
      fields(c.rowFields, record.rows);
      fields(c.columnFields, record.columns);
      fields(c.cellFields, record.cells);
      grid.Add(record);
    }
  } else {
    problems_.push_back("The cross-tab \"" + view.name + "\" reads the data set \"" +
                        c.dataSetName + "\", which the report does not have.");
  }
  grid.Finish();
  if (grid.Truncated()) {
    problems_.push_back("The cross-tab \"" + view.name +
                        "\" has more rows or columns than can be printed; the rest is left out.");
  }
  CrossLayout layout(placed, grid, measurer_, options_.settings);
  const double bottom = layout.Place(objects);
  if (!c.nextCross.empty()) {
    nextCrosses_[rtl::LowerAscii(c.nextCross)] = {layout.Right() + c.nextCrossGap, placed.top};
  }
  return bottom;
}

}  // namespace quenlap::report
