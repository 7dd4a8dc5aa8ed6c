// Cross-tabs laid out: the grid gathered from the data set, then a text object per header, cell
// and total, taking the designer's text object of that part for font, frame, fill and format.
#include <algorithm>

#include "report/CrossTab.h"
#include "report/Formats.h"
#include "report/PreparationRun.h"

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
  }

  // Lays the grid out into `objects` from the cross-tab's corner; returns its bottom.
  double Place(std::vector<PreparedObject>& objects);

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
    // Per cell field: the plain cell, the total line's, the total column's, the grand total.
    return PartMemo(c_.cellMemos, k * 4 + (totalColumn ? 2 : 0) + (totalRow ? 1 : 0), view_);
  }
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
  std::vector<double> x_;  // left edges: row header columns, data columns, total column, end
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
    x_.push_back(x_.back() + Width(memo, texts));
  }
  for (std::size_t j = 0; j <= columns.size(); ++j) {
    const bool total = j == columns.size();
    if (total && !c_.showColumnTotal) break;
    std::vector<std::string> texts;
    const View header = total ? PartMemo(c_.columnTotalMemos, 0, view_)
                              : PartMemo(c_.columnMemos, columnLevels_ - 1, view_);
    texts.push_back(total                ? header.memo.text
                    : columns[j].empty() ? std::string()
                                         : Text(header, columns[j].back()));
    double w = Width(header, texts);
    for (std::size_t k = 0; k < cells_; ++k) {
      const View memo = CellMemo(k, false, total);
      texts.clear();
      for (std::size_t r = 0; r <= rows.size(); ++r) texts.push_back(Text(memo, grid_.At(r, j, k)));
      w = std::max(w, Width(memo, texts));
    }
    x_.push_back(x_.back() + w);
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
  for (std::size_t j = 0; j < columnLevels_; ++j) {
    top.push_back(y + lines);
    lines += Height(PartMemo(c_.columnMemos, j, view_));
  }
  if (c_.showCorner) {
    for (std::size_t i = 0; i < rowLevels_; ++i) {
      Put(PartMemo(c_.cornerMemos, 3 + i, view_), x_[i], y, x_[i + 1] - x_[i], lines, CornerText(i),
          objects);
    }
  }
  for (std::size_t j = 0; j < columnLevels_; ++j) {
    const View memo = PartMemo(c_.columnMemos, j, view_);
    for (std::size_t first = 0; first < columns.size();) {
      std::size_t end = first + 1;
      while (end < columns.size() && j + 1 < columnLevels_ &&
             SameUpTo(columns[first], columns[end], j)) {
        ++end;
      }
      const Value v = j < columns[first].size() ? columns[first][j] : Value::Null();
      Put(memo, x_[rowLevels_ + first], top[j], x_[rowLevels_ + end] - x_[rowLevels_ + first],
          Height(memo), Text(memo, v), objects);
      first = end;
    }
  }
  if (c_.showColumnTotal) {
    const View total = PartMemo(c_.columnTotalMemos, 0, view_);
    const std::size_t at = rowLevels_ + columns.size();
    Put(total, x_[at], y, x_[at + 1] - x_[at], lines, total.memo.text, objects);
  }
  y += lines;
}

void CrossLayout::DataLines(double& y, std::vector<PreparedObject>& objects) {
  const auto& rows = grid_.RowKeys();
  const std::size_t columnCount = grid_.ColumnKeys().size() + (c_.showColumnTotal ? 1 : 0);
  std::vector<double> top;  // of each line, the total line last
  const double cellHeight = Height(CellMemo(0, false, false));
  const std::size_t lines = rows.size() + (c_.showRowTotal ? 1 : 0);
  for (std::size_t r = 0; r <= lines; ++r) top.push_back(y + cellHeight * cells_ * r);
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
    Put(total, x_[0], top[rows.size()], x_[rowLevels_] - x_[0], cellHeight * cells_,
        total.memo.text, objects);
  }
  for (std::size_t r = 0; r < lines; ++r) {
    const std::size_t row = r < rows.size() ? r : grid_.RowKeys().size();
    for (std::size_t j = 0; j < columnCount; ++j) {
      const bool totalColumn = j == grid_.ColumnKeys().size();
      for (std::size_t k = 0; k < cells_; ++k) {
        const View memo = CellMemo(k, r >= rows.size(), totalColumn);
        const double x = x_[rowLevels_ + j];
        Put(memo, x, top[r] + cellHeight * k, x_[rowLevels_ + j + 1] - x, cellHeight,
            Text(memo, grid_.At(row, j, k)), objects);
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
  return CrossLayout(view, grid, measurer_, options_.settings).Place(objects);
}

}  // namespace quenlap::report
