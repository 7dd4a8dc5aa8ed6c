// The parser's inside, shared by its parts: declarations (Parser.cpp), statements
// (ParseStatements.cpp) and expressions (ParseExpressions.cpp) of Pascal, and the C++ front end
// (ParseCpp.cpp), which makes the same tree.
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
  virtual ~Parser() = default;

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
  // Each language has its operators; selectors and arguments call back here.
  virtual ExprPtr ParseExpression(int level = 0);
  // The level of the operators that bind closer than "<" and ">".
  virtual int AdditiveLevel() const { return 1; }
  ExprPtr ParseFactor();
  ExprPtr ParseSetOf();
  ExprPtr ParseSelectors(ExprPtr e);

  std::vector<Token> t_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::unordered_map<const Expr*, int> depthOf_;
  Program program_;
};

// C++ script: `{ }` blocks, declarations by type (`int i = 0;`, `var x;`), routines
// (`void f(TfrxComponent Sender) { }`, `int g(a, b) { return a + b; }`) and the main block in
// braces at the end.
class CppParser final : public Parser {
 public:
  using Parser::Parser;

  Program Run();
  ExprPtr ParseExpression(int level = 0) override;
  int AdditiveLevel() const override;

 private:
  bool StartsDeclaration() const;
  Routine ParseRoutine();
  // Variables go to `vars_`; in a block, their initial values become assignments there.
  StmtPtr ParseDeclaration(bool global);
  StmtPtr ParseBlock();
  StmtPtr ParseStatement();
  StmtPtr ParseFor();
  StmtPtr ParseReturn();
  // An assignment (= += -= *= /=), an increment (++ --) or a call, without its ';'.
  StmtPtr ParseSimple();
  ExprPtr ParseUnary();
  ExprPtr Clone(const Expr& e);

  std::vector<VarDecl>* vars_ = nullptr;
  bool inFunction_ = false;  // a function with a value, not a void one or the main block
};

}  // namespace quenlap::report::script
