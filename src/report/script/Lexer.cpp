/*
 * Turns a Pascal or C++ script's text into tokens in one pass. Tokenize makes a Lexer whose Run
 * skips blanks and comments, then picks a reader by the next character: a name or keyword, a
 * number, a string, a <...> reference or a symbol. Each token carries the line and column where it
 * starts, and the list ends with a default token placed at the end of the text. A "<" is read by
 * looking back at the last token: where an operand may start it opens a reference or an
 * angle-bracketed expression, and Bracket uses the depth of open brackets to find the ">" that
 * closes it. Bad input throws CompileError with the position.
 */
#include "report/script/Lexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report::script {

namespace {

// Pascal's reserved words, lower case; a word is lowered before it is looked up here.
constexpr std::string_view kKeywords[] = {
    "and",    "array",   "begin",     "case",     "const",   "div",  "do",    "downto",
    "else",   "end",     "for",       "function", "if",      "in",   "mod",   "not",
    "of",     "or",      "procedure", "repeat",   "record",  "shl",  "shr",   "then",
    "to",     "type",    "until",     "var",      "while",   "with", "xor",   "try",
    "except", "finally", "uses",      "program",  "is",      "as",   "label", "goto",
    "raise",  "class",   "object",    "out",      "forward", "nil"};

// Words a C++ script cannot use as names; some of them only to say they are not supported.
constexpr std::string_view kCppKeywords[] = {"if",     "else",     "for", "while", "return",
                                             "break",  "continue", "var", "void",  "do",
                                             "switch", "case",     "try", "new",   "delete"};

// Bytes from 0x80 up count as letters, so a name in UTF-8 is read whole, byte by byte.
bool IsIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || IsDigit(c);
}

class Lexer {
 public:
  Lexer(std::string_view text, Language language) : s_(text), cpp_(language == Language::Cpp) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    for (;;) {
      SkipBlanks();
      Token t;
      t.line = line_;
      // The position is taken after the blanks, so it points at the token's first character.
      t.column = Column();
      // At the end of the text the last token is pushed with its default kind and no text.
      if (pos_ >= s_.size()) {
        tokens.push_back(t);
        return tokens;
      }
      const char c = s_[pos_];
      if (IsIdentStart(c)) {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
        t.text = std::string(s_.substr(start, pos_ - start));
        // Pascal's keywords in any case, C++'s in lower case only.
        const std::string word = cpp_ ? t.text : rtl::LowerAscii(t.text);
        const auto keywords = cpp_ ? std::span<const std::string_view>(kCppKeywords)
                                   : std::span<const std::string_view>(kKeywords);
        t.kind = std::find(keywords.begin(), keywords.end(), word) != keywords.end()
                     ? Token::Kind::Keyword
                     : Token::Kind::Identifier;
        // A keyword keeps its lower-case form, so "BEGIN" in Pascal reaches the parser as "begin".
        if (t.kind == Token::Kind::Keyword) t.text = word;
      } else if (IsDigit(c) || (!cpp_ && c == '$' && pos_ + 1 < s_.size() &&
                                rtl::HexDigitValue(s_[pos_ + 1]) >= 0)) {
        // A "$" starts a Pascal hex number only when a hex digit follows it; a lone "$" goes on to
        // ReadSymbol, which rejects it.
        ReadNumber(t);
      } else if (cpp_ && (c == '"' || c == '\'')) {
        ReadCString(t);
      } else if (!cpp_ && (c == '\'' || c == '#')) {
        ReadString(t);
      } else if (c == '<' && OperandExpected(tokens) && ReadReference(t)) {
      } else {
        // ReadReference found no reference here, but a "<" where an operand starts still opens an
        // angle-bracketed expression such as <SUM(...)>.
        const bool opens = c == '<' && OperandExpected(tokens);
        ReadSymbol(t);
        Bracket(t, opens);
      }
      tokens.push_back(std::move(t));
    }
  }

 private:
  int Column() const { return static_cast<int>(pos_ - lineStart_) + 1; }

  // Where an operand may start, "<" opens a reference; after one it is the operator:
  // `if a<b>c` compares, `if <b> = c` looks up.
  bool OperandExpected(const std::vector<Token>& tokens) const {
    if (tokens.empty()) return true;
    const Token& last = tokens.back();
    switch (last.kind) {
      case Token::Kind::Identifier:
      case Token::Kind::Integer:
      case Token::Kind::Float:
      case Token::Kind::String:
      case Token::Kind::Reference:
        return false;
      case Token::Kind::Symbol:
        // After ")", "]" or "^" a value has just ended, so a "<" that follows is a comparison.
        return last.text != ")" && last.text != "]" && last.text != "^";
      case Token::Kind::Keyword:
        // In Pascal, "end" and "nil" close a value, so a "<" after them compares; in C++ a "<"
        // after any keyword is taken as a possible opening.
        return cpp_ || (last.text != "end" && last.text != "nil");
      default:
        return true;
    }
  }

  [[noreturn]] void Fail(const std::string& message) const {
    throw CompileError(line_, Column(), message);
  }

  void NewLineAt(std::size_t i) {
    ++line_;
    // The next line starts after the line break, so its first character is in column 1.
    lineStart_ = i + 1;
  }

  void SkipBlanks() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '\n') {
        NewLineAt(pos_);
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (cpp_ && c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        SkipComment("*/");
      } else if (!cpp_ && c == '{') {
        SkipComment("}");
      } else if (!cpp_ && c == '(' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        SkipComment("*)");
      } else {
        break;
      }
    }
  }

  void SkipComment(std::string_view close) {
    // An unterminated comment is reported where it opened, not at the end of the text.
    const int line = line_, column = Column();
    // "/*/" opens a comment; it does not close one.
    const std::size_t end = s_.find(close, pos_ + (cpp_ ? 2 : 1));
    if (end == std::string_view::npos) throw CompileError(line, column, "Unterminated comment");
    // Line breaks inside the comment are counted so that later tokens keep their true lines.
    for (std::size_t i = pos_; i < end; ++i) {
      if (s_[i] == '\n') NewLineAt(i);
    }
    pos_ = end + close.size();
  }

  void ReadNumber(Token& t) {
    const std::size_t start = pos_;
    // "0x" counts as hex only when a hex digit follows; "0x" alone reads as 0 and then the name x.
    const bool cHex = cpp_ && s_[pos_] == '0' && pos_ + 2 < s_.size() &&
                      (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X') &&
                      rtl::HexDigitValue(s_[pos_ + 2]) >= 0;
    if (s_[pos_] == '$' || cHex) {
      pos_ += cHex ? 2 : 1;
      std::uint64_t v = 0;
      while (pos_ < s_.size() && rtl::HexDigitValue(s_[pos_]) >= 0) {
        // Stops before v * 16 could wrap the 64-bit unsigned value.
        if (v > (std::uint64_t{1} << 59)) Fail("Number too large");
        v = v * 16 + static_cast<unsigned>(rtl::HexDigitValue(s_[pos_++]));
      }
      t.kind = Token::Kind::Integer;
      t.integer = static_cast<std::int64_t>(v);
      return;
    }
    while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    bool real = false;
    // "1..5" is a range, not a number with a fraction.
    if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsDigit(s_[pos_ + 1])) {
      // A fraction needs a digit after the dot, so in "1..5" the 1 ends before the dots.
      real = true;
      ++pos_;
      while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    }
    // An exponent is taken only when digits follow: "2e" is the integer 2 and then the name e.
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      std::size_t e = pos_ + 1;
      if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
      if (e < s_.size() && IsDigit(s_[e])) {
        real = true;
        pos_ = e;
        while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
      }
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + pos_;
    if (real) {
      t.kind = Token::Kind::Float;
      const auto r = std::from_chars(first, last, t.number);
      // A real too large for a double, such as 1e999, fails here.
      if (r.ec != std::errc() || !std::isfinite(t.number)) Fail("Invalid number");
    } else {
      t.kind = Token::Kind::Integer;
      const auto r = std::from_chars(first, last, t.integer);
      // An integer beyond the 64-bit range, such as 9223372036854775808, fails here.
      if (r.ec != std::errc()) Fail("Number too large");
    }
  }

  // 'abc', 'it''s', #13#10, and any run of them joined: 'a'#9'b'.
  void ReadString(Token& t) {
    t.kind = Token::Kind::String;
    // Quoted parts and # codes that touch are joined into one string.
    while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
      if (s_[pos_] == '#') {
        ++pos_;
        std::uint32_t code = 0;
        // #13 and #$0D give the same code; the code is appended as UTF-8.
        bool hex = pos_ < s_.size() && s_[pos_] == '$';
        if (hex) ++pos_;
        const std::size_t digits = pos_;
        while (pos_ < s_.size() && (hex ? rtl::HexDigitValue(s_[pos_]) >= 0 : IsDigit(s_[pos_]))) {
          code = code * (hex ? 16 : 10) +
                 static_cast<std::uint32_t>(hex ? rtl::HexDigitValue(s_[pos_]) : s_[pos_] - '0');
          // Checked at each digit, so a long run of digits cannot overflow the code.
          if (code > 0x10FFFF) Fail("Character code too large");
          ++pos_;
        }
        if (pos_ == digits) Fail("Character code expected after #");
        rtl::AppendUtf8(t.text, code);
        continue;
      }
      // An unterminated string is reported at its opening quote.
      const int column = Column();
      ++pos_;
      for (;;) {
        // A Pascal string cannot run past its line.
        if (pos_ >= s_.size() || s_[pos_] == '\n') {
          throw CompileError(line_, column, "Unterminated string");
        }
        if (s_[pos_] == '\'') {
          // Two quotes in a row stand for one quote in the text.
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
            t.text += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        t.text += s_[pos_++];
      }
    }
  }

  // "abc", 'c', "say \"hi\"\n": quoted by either mark, with a backslash before the marks, the
  // backslash itself and n, r, t for the line break, the return and the tab.
  void ReadCString(Token& t) {
    t.kind = Token::Kind::String;
    // Either mark may open a string, and only the same mark closes it, so the other mark inside is
    // plain text.
    const char quote = s_[pos_];
    const int column = Column();
    ++pos_;
    for (;;) {
      if (pos_ >= s_.size() || s_[pos_] == '\n')
        throw CompileError(line_, column, "Unterminated string");
      const char c = s_[pos_++];
      if (c == quote) return;
      if (c != '\\') {
        t.text += c;
        continue;
      }
      // A backslash at the very end of the text leaves the string open.
      if (pos_ >= s_.size()) throw CompileError(line_, column, "Unterminated string");
      // Each escape letter in kFrom maps to the character at the same position in kTo.
      static constexpr std::string_view kFrom = "nrt\\\"'", kTo = "\n\r\t\\\"'";
      const std::size_t k = kFrom.find(s_[pos_]);
      if (k == std::string_view::npos) Fail("Unknown escape in a string");
      t.text += kTo[k];
      ++pos_;
    }
  }

  // <Name>, <Line#>, <DS."Field name">: a name, dots and quoted parts up to the closing bracket,
  // with no blank outside the quotes. Anything else is the "<" operator.
  bool ReadReference(Token& t) {
    std::size_t i = pos_ + 1;
    // <[Name]>: an expression in brackets, as a text holds it, looked up the same way.
    if (i < s_.size() && s_[i] == '[') {
      // The expression must close with "]>" on the same line, and a blank expression is no
      // reference.
      const std::size_t close = s_.find("]>", i);
      if (close == std::string_view::npos || s_.substr(i, close - i).find('\n') != s_.npos) {
        return false;
      }
      const std::string_view inner = rtl::TrimBlanks(s_.substr(i + 1, close - i - 1));
      if (inner.empty()) return false;
      t.kind = Token::Kind::Reference;
      t.text = std::string(inner);
      pos_ = close + 2;
      return true;
    }
    // A plain reference must begin like a name; "< 5" stays the operator.
    if (i >= s_.size() || !IsIdentStart(s_[i])) return false;
    while (i < s_.size() && s_[i] != '>') {
      const char c = s_[i];
      // A quoted part may hold blanks and ">", as in <DS."Field name">.
      if (c == '"') {
        const std::size_t close = s_.find('"', i + 1);
        if (close == std::string_view::npos || s_.substr(i, close - i).find('\n') != s_.npos) {
          return false;
        }
        i = close + 1;
      } else if (IsIdentChar(c) || c == '.' || c == '#') {
        ++i;
      } else {
        return false;
      }
    }
    // Without a closing ">" the "<" is the operator after all.
    if (i >= s_.size()) return false;
    t.kind = Token::Kind::Reference;
    // The token holds what lies between the brackets: <DS."F"> gives DS."F".
    t.text = std::string(s_.substr(pos_ + 1, i - pos_ - 1));
    pos_ = i + 1;
    return true;
  }

  void ReadSymbol(Token& t) {
    // Two-character symbols are tried first, so ":=" is not read as ":" and then "=".
    static constexpr std::string_view kPascalTwo[] = {":=", "<=", ">=", "<>", ".."};
    static constexpr std::string_view kCppTwo[] = {"==", "!=", "<=", ">=", "&&", "||",
                                                   "+=", "-=", "*=", "/=", "++", "--"};
    t.kind = Token::Kind::Symbol;
    for (std::string_view two : cpp_ ? std::span<const std::string_view>(kCppTwo)
                                     : std::span<const std::string_view>(kPascalTwo)) {
      if (s_.substr(pos_, 2) == two) {
        t.text = std::string(two);
        pos_ += 2;
        return;
      }
    }
    const std::string_view one = cpp_ ? "+-*/%=<>()[]{},;.!" : "+-*/=<>()[],;:.^@";
    // An unknown character is shown whole, even one of several UTF-8 bytes.
    if (one.find(s_[pos_]) == std::string_view::npos) {
      std::size_t next = pos_;
      const char32_t code = rtl::NextCharacter(s_, next);
      std::string shown;
      rtl::AppendUtf8(shown, code);
      Fail("Unexpected character '" + shown + "'");
    }
    t.text = std::string(1, s_[pos_++]);
  }

  // <SUM(<DS."F">, Band)>: a "<" where an operand starts opens an expression in angle brackets;
  // the ">" at its level of parentheses closes it, also where ">=" follows (`<SUM(x)>=0`).
  void Bracket(Token& t, bool opens) {
    // The depth counts all three kinds of bracket together and never goes below zero.
    if (t.text == "(" || t.text == "[" || t.text == "{") ++parens_;
    if ((t.text == ")" || t.text == "]" || t.text == "}") && parens_ > 0) --parens_;
    if (opens) {
      angles_.push_back(parens_);
    } else if (t.text.starts_with('>') && !angles_.empty() && angles_.back() == parens_) {
      angles_.pop_back();
      pos_ -= t.text.size() - 1;
      t.text.resize(1);  // ">"
    }
  }

  std::string_view s_;
  bool cpp_ = false;
  std::vector<int> angles_;  // the parentheses open at each open angle bracket
  // The depth of open parentheses, square brackets and braces at the current point.
  int parens_ = 0;
  std::size_t pos_ = 0;
  std::size_t lineStart_ = 0;
  int line_ = 1;
};

}  // namespace

// A new Lexer for each call, so no position or bracket depth carries over between texts.
std::vector<Token> Tokenize(std::string_view text, Language language) {
  return Lexer(text, language).Run();
}

}  // namespace quenlap::report::script
