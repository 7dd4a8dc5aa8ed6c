#include "report/Expressions.h"

#include <optional>
#include <utility>

#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

// Splits an inline format off an expression: the last "#n", "#d" or "#b" outside quotes.
std::pair<std::string_view, std::optional<DisplayFormat>> SplitInlineFormat(std::string_view expr) {
  std::size_t hash = std::string_view::npos;
  char quote = 0;
  for (std::size_t i = 0; i + 1 < expr.size(); ++i) {
    const char c = expr[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '#' && (expr[i + 1] == 'n' || expr[i + 1] == 'd' || expr[i + 1] == 'b' ||
                            expr[i + 1] == 'N' || expr[i + 1] == 'D' || expr[i + 1] == 'B')) {
      hash = i;
    }
  }
  if (hash == std::string_view::npos || hash == 0) return {expr, std::nullopt};
  DisplayFormat format;
  const char kind = static_cast<char>(expr[hash + 1] | 0x20);
  format.kind = kind == 'n'   ? FormatKind::Numeric
                : kind == 'd' ? FormatKind::DateTime
                              : FormatKind::Boolean;
  std::string_view pattern = expr.substr(hash + 2);
  while (pattern.starts_with(' ')) pattern.remove_prefix(1);
  format.formatStr = std::string(pattern);
  if (format.kind == FormatKind::Numeric) {
    // "%2,2f" is written with the designer's decimal comma.
    for (char& c : format.formatStr) {
      if (c == ',' && format.formatStr.find('%') != std::string::npos) c = '.';
    }
  }
  std::string_view expression = expr.substr(0, hash);
  while (!expression.empty() && expression.back() == ' ') expression.remove_suffix(1);
  return {expression, format};
}

}  // namespace

std::optional<std::string> StringLiteral(std::string_view expression) {
  expression = rtl::TrimBlanks(expression);
  if (expression.size() < 2 || expression.front() != '\'' || expression.back() != '\'') {
    return std::nullopt;
  }
  std::string text;
  for (std::size_t i = 1; i + 1 < expression.size(); ++i) {
    if (expression[i] == '\'') {
      // A quote inside is doubled; 'a' + 'b' is no literal.
      if (expression[i + 1] != '\'' || i + 2 >= expression.size()) return std::nullopt;
      ++i;
    }
    text += expression[i];
  }
  return text;
}

std::string ExpandExpressions(const MemoProps& memo,
                              const std::function<Value(std::string_view)>& calc,
                              const FormatSettings& fs) {
  const std::string& text = memo.text;
  if (!memo.allowExpressions || memo.exprOpen.empty() || memo.exprClose.empty()) return text;
  const std::string& open = memo.exprOpen;
  const std::string& close = memo.exprClose;
  std::string out;
  std::size_t index = 0;  // of the expression, for its format
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find(open, pos);
    if (start == std::string::npos) break;
    // The matching close: brackets inside the expression nest.
    std::size_t depth = 1, scan = start + open.size(), end = std::string::npos;
    while (scan < text.size()) {
      if (text.compare(scan, close.size(), close) == 0) {
        if (--depth == 0) {
          end = scan;
          break;
        }
        scan += close.size();
      } else if (text.compare(scan, open.size(), open) == 0) {
        ++depth;
        scan += open.size();
      } else {
        ++scan;
      }
    }
    if (end == std::string::npos) break;  // unclosed: the rest prints as it stands
    out.append(text, pos, start - pos);
    const auto [expression, inlineFormat] = SplitInlineFormat(
        std::string_view(text).substr(start + open.size(), end - start - open.size()));
    const Value value = calc(expression);
    const DisplayFormat& format = inlineFormat                  ? *inlineFormat
                                  : index < memo.formats.size() ? memo.formats[index]
                                                                : memo.displayFormat;
    const bool zero = (value.type == Value::Type::Number && value.number == 0) ||
                      (value.type == Value::Type::Text && value.text == "0");
    if (!(memo.hideZeros && zero)) out += FormatValue(value, format, fs);
    ++index;
    pos = end + close.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

namespace {

// Follows the nesting of expressions through `text` from `depth` open ones. Returns the depth at
// its end, or at the first place where every expression is closed: `closedAt`, then set past it.
int FollowExpressions(std::string_view text, std::string_view open, std::string_view close,
                      int depth, std::size_t* closedAt = nullptr) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos).starts_with(open)) {
      ++depth;
      pos += open.size();
    } else if (depth > 0 && text.substr(pos).starts_with(close)) {
      pos += close.size();
      if (--depth == 0 && closedAt) {
        *closedAt = pos;
        return 0;
      }
    } else {
      ++pos;
    }
  }
  return depth;
}

}  // namespace

void ExpandRichExpressions(std::vector<RichParagraph>& paragraphs, const MemoProps& memo,
                           const std::function<Value(std::string_view)>& calc,
                           const FormatSettings& fs) {
  if (!memo.allowExpressions || memo.exprOpen.empty() || memo.exprClose.empty()) return;
  MemoProps piece = memo;
  piece.formats.clear();  // counted per memo text, not per run
  for (RichParagraph& p : paragraphs) {
    std::vector<RichRun> runs;
    for (std::size_t i = 0; i < p.runs.size(); ++i) {
      RichRun run = std::move(p.runs[i]);
      // The expression takes the next runs' text up to its close; the rest keeps its format.
      int depth = FollowExpressions(run.text, memo.exprOpen, memo.exprClose, 0);
      while (depth > 0 && i + 1 < p.runs.size()) {
        std::string& next = p.runs[i + 1].text;
        std::size_t taken = next.size();
        depth = FollowExpressions(next, memo.exprOpen, memo.exprClose, depth, &taken);
        run.text += next.substr(0, taken);
        next.erase(0, taken);
        if (!next.empty()) break;
        ++i;
      }
      piece.text = std::move(run.text);
      run.text = ExpandExpressions(piece, calc, fs);
      runs.push_back(std::move(run));
    }
    p.runs = std::move(runs);
  }
}

}  // namespace quenlap::report
