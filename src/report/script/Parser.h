// Parses a script, Pascal or C++, into one tree: declarations, routines and the main block.
#pragma once

#include <string_view>

#include "report/script/Ast.h"
#include "report/script/Lexer.h"

namespace quenlap::report::script {

// Nesting (blocks, parentheses, operands of one expression) is bounded, so no text can make the
// parser or the interpreter recurse without limit.
inline constexpr int kMaxNesting = 100;
inline constexpr int kMaxExpressionDepth = 256;

// Fails with CompileError at the line and column of the first problem.
Program Parse(std::string_view text, Language language = Language::Pascal);
// One expression and nothing after it, as a highlight's condition is written.
ExprPtr ParseExpression(std::string_view text, Language language = Language::Pascal);

}  // namespace quenlap::report::script
