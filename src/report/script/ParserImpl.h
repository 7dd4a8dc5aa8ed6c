// The parser's inside, shared by its parts: declarations (Parser.cpp), statements
// (ParseStatements.cpp) and expressions (ParseExpressions.cpp).
#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/script/Parser.h"

namespace quenlap::report::script {

class Parser {
 public:
  using K = Token::Kind;

  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  Program Run();
  ExprPtr RunExpression();

  const Token& Peek(std::size_t ahead = 0) const { return t_[std::min(i_ + ahead, t_.size() - 1)]; }
  bool Keyword(std::string_view k) const { return Peek().Is(K::Keyword, k); }
  bool Symbol(std::string_view s) const { return Peek().Is(K::Symbol, s); }

  [[noreturn]] void Fail(const std::string& message) const {
    throw CompileError(Peek().line, Peek().column, message);
  }
  static std::string Shown(const Token& t);
  void Expect(std::string_view symbol);
  void ExpectKeyword(std::string_view keyword);
  std::string Name();
  std::vector<std::string> Names();

  // Counts nesting on the way in; past the bound the text is refused.
  struct Nest {
    explicit Nest(Parser& p) : p(p) {
      if (++p.depth_ > kMaxNesting) p.Fail("Nesting too deep");
    }
    ~Nest() { --p.depth_; }
    Parser& p;
  };

  // Parser.cpp: declarations.
  void ParseDeclarations(Routine* routine, std::vector<VarDecl>& vars,
                         std::vector<ConstDecl>& consts);
  TypePtr ParseType();
  TypePtr ParseStructuredType();
  void ParseTypes();
  void ParseVars(std::vector<VarDecl>& vars);
  void ParseConsts(std::vector<ConstDecl>& consts);
  void ParseParams(Routine& r);
  Routine ParseRoutine();
  void SkipBrackets();

  // ParseStatements.cpp
  StmtPtr NewStmt(Stmt::Kind kind);
  StmtPtr ParseBlock();
  void ParseStatements(std::vector<StmtPtr>& into, std::string_view close,
                       std::string_view close2 = {});
  StmtPtr ParseStatement();
  StmtPtr ParseKeywordStatement();
  StmtPtr ParseFor();
  StmtPtr ParseTry();
  StmtPtr ParseAssignmentOrCall();
  StmtPtr ParseCase();

  // ParseExpressions.cpp
  ExprPtr NewExpr(Expr::Kind kind);
  ExprPtr Checked(ExprPtr e);
  ExprPtr Binary(std::string op, ExprPtr left, ExprPtr right, int line, int column);
  std::string OperatorAt(int level) const;
  ExprPtr ParseExpression(int level = 0);
  ExprPtr ParseFactor();
  ExprPtr ParseSetOf();
  ExprPtr ParseSelectors(ExprPtr e);

  std::vector<Token> t_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::unordered_map<const Expr*, int> depthOf_;
  Program program_;
};

}  // namespace quenlap::report::script
