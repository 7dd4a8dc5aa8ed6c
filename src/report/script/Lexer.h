// Splits a script's text into tokens, each with its line and column.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenlap::report::script {

// A script that cannot be read or compiled, at a line and column (both from 1).
class CompileError : public std::runtime_error {
 public:
  CompileError(int line, int column, const std::string& message)
      : std::runtime_error(message), line(line), column(column) {}
  int line, column;
};

struct Token {
  enum class Kind { Identifier, Keyword, Integer, Float, String, Reference, Symbol, End };
  Kind kind = Kind::End;
  // Identifier: as written; Keyword: in lower case; String: its characters; Reference: the text
  // between the angle brackets; Symbol: the symbol (":=", "<>", "(", ...).
  std::string text;
  std::int64_t integer = 0;
  double number = 0;
  int line = 1, column = 1;

  bool Is(Kind k, std::string_view t) const { return kind == k && text == t; }
};

// The languages a template's script may be written in.
enum class Language { Pascal, Cpp };

// Pascal: comments ({ }, (* *), //) are skipped; keywords are matched without regard to case; a
// string is quoted with ' ('' inside is one quote) and may be joined with #13-style character
// codes; $1F is hexadecimal.
// C++: comments are // and /* */; keywords are in lower case; a string is quoted with " or ',
// with \n, \r, \t, \\, \" and \' inside; 0x1F is hexadecimal.
// In both, `<DS."Field">` and `<Name>` become one Reference token. Fails with CompileError.
std::vector<Token> Tokenize(std::string_view text, Language language = Language::Pascal);

}  // namespace quenlap::report::script
