// Parses a Pascal script into a tree: declarations, routines and the main block.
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
Program Parse(std::string_view text);
// One expression and nothing after it, as a highlight's condition is written.
ExprPtr ParseExpression(std::string_view text);

}  // namespace quenlap::report::script
