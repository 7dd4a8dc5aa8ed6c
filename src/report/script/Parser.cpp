#include "report/script/Parser.h"

#include <algorithm>
#include <unordered_map>

#include "rtl/StrUtils.h"

namespace quenlap::report::script {

namespace {

using K = Token::Kind;

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  Program Run() {
    Program program;
    if (Keyword("program")) {
      ++i_;
      Name();
      Expect(";");
    }
    if (Keyword("uses")) {
      // Units name the designer's libraries; there is nothing to load.
      while (!Symbol(";") && Peek().kind != K::End) ++i_;
      Expect(";");
    }
    for (;;) {
      if (Keyword("var")) {
        ++i_;
        ParseVars(program.vars);
      } else if (Keyword("const")) {
        ++i_;
        ParseConsts(program.consts);
      } else if (Keyword("procedure") || Keyword("function")) {
        program.routines.push_back(ParseRoutine());
      } else {
        break;
      }
    }
    if (Keyword("begin")) {
      program.main = ParseBlock();
      if (!Symbol(".") && !Symbol(";")) Fail("'.' expected");
      ++i_;
    } else if (Peek().kind != K::End) {
      Fail("'begin' expected");
    }
    return program;
  }

  ExprPtr RunExpression() {
    ExprPtr e = ParseExpression();
    if (Peek().kind != K::End) Fail("Operator expected but " + Shown(Peek()) + " found");
    return e;
  }

 private:
  const Token& Peek(std::size_t ahead = 0) const { return t_[std::min(i_ + ahead, t_.size() - 1)]; }
  bool Keyword(std::string_view k) const { return Peek().Is(K::Keyword, k); }
  bool Symbol(std::string_view s) const { return Peek().Is(K::Symbol, s); }

  [[noreturn]] void Fail(const std::string& message) const {
    throw CompileError(Peek().line, Peek().column, message);
  }
  static std::string Shown(const Token& t) {
    switch (t.kind) {
      case K::End:
        return "end of script";
      case K::String:
        return "string";
      case K::Reference:
        return "<" + t.text + ">";
      default:
        return "'" + t.text + "'";
    }
  }
  void Expect(std::string_view symbol) {
    if (!Symbol(symbol))
      Fail("'" + std::string(symbol) + "' expected but " + Shown(Peek()) + " found");
    ++i_;
  }
  void ExpectKeyword(std::string_view keyword) {
    if (!Keyword(keyword)) {
      Fail("'" + std::string(keyword) + "' expected but " + Shown(Peek()) + " found");
    }
    ++i_;
  }
  std::string Name() {
    if (Peek().kind != K::Identifier) Fail("Identifier expected but " + Shown(Peek()) + " found");
    return t_[i_++].text;
  }

  // Counts nesting on the way in; past the bound the text is refused.
  struct Nest {
    explicit Nest(Parser& p) : p(p) {
      if (++p.depth_ > kMaxNesting) p.Fail("Nesting too deep");
    }
    ~Nest() { --p.depth_; }
    Parser& p;
  };

  // A type as written; its details (array bounds, string lengths) do not matter here.
  std::string ParseType() {
    if (Keyword("array")) {
      ++i_;
      if (Symbol("[")) SkipBrackets();
      ExpectKeyword("of");
      ParseType();
      return "array";
    }
    if (Keyword("record") || Keyword("class") ||
        (Peek().kind == K::Identifier && rtl::SameText(Peek().text, "set"))) {
      Fail("The type '" + Peek().text + "' is not supported");
    }
    std::string type = rtl::LowerAscii(Name());
    while (Symbol(".")) {
      ++i_;
      type += "." + rtl::LowerAscii(Name());
    }
    if (Symbol("[")) SkipBrackets();  // string[20]
    return type;
  }

  void SkipBrackets() {
    int depth = 0;
    do {
      if (Peek().kind == K::End) Fail("']' expected");
      if (Symbol("[")) ++depth;
      if (Symbol("]")) --depth;
      ++i_;
    } while (depth > 0);
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names{Name()};
    while (Symbol(",")) {
      ++i_;
      names.push_back(Name());
    }
    return names;
  }

  void ParseVars(std::vector<VarDecl>& vars) {
    do {
      const std::vector<std::string> names = Names();
      Expect(":");
      const std::string type = ParseType();
      ExprPtr initial;
      if (Symbol("=")) {
        ++i_;
        initial = ParseExpression();
      }
      Expect(";");
      for (const std::string& name : names) {
        vars.push_back({name, type, nullptr});
      }
      if (initial) vars.back().initial = std::move(initial);
    } while (Peek().kind == K::Identifier);
  }

  void ParseConsts(std::vector<ConstDecl>& consts) {
    do {
      std::string name = Name();
      if (Symbol(":")) {
        ++i_;
        ParseType();
      }
      Expect("=");
      consts.push_back({std::move(name), ParseExpression()});
      Expect(";");
    } while (Peek().kind == K::Identifier);
  }

  Routine ParseRoutine() {
    Routine r;
    r.line = Peek().line;
    r.isFunction = Keyword("function");
    ++i_;
    r.name = Name();
    if (Symbol("(")) {
      ++i_;
      while (!Symbol(")")) {
        bool byRef = false;
        if (Keyword("var") || Keyword("out")) {
          byRef = true;
          ++i_;
        } else if (Keyword("const")) {
          ++i_;
        }
        const std::vector<std::string> names = Names();
        std::string type;
        if (Symbol(":")) {
          ++i_;
          type = ParseType();
        }
        if (Symbol("=")) Fail("Default parameter values are not supported");
        for (const std::string& name : names) r.params.push_back({name, type, byRef});
        if (!Symbol(";")) break;
        ++i_;
      }
      Expect(")");
    }
    if (r.isFunction) {
      Expect(":");
      ParseType();
    }
    Expect(";");
    if (Keyword("forward")) Fail("'forward' is not supported");
    for (;;) {
      if (Keyword("var")) {
        ++i_;
        ParseVars(r.vars);
      } else if (Keyword("const")) {
        ++i_;
        ParseConsts(r.consts);
      } else if (Keyword("procedure") || Keyword("function")) {
        Fail("Nested procedures and functions are not supported");
      } else {
        break;
      }
    }
    if (!Keyword("begin")) Fail("'begin' expected but " + Shown(Peek()) + " found");
    r.body = ParseBlock();
    Expect(";");
    return r;
  }

  StmtPtr NewStmt(Stmt::Kind kind) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->line = Peek().line;
    return s;
  }

  // begin ... end
  StmtPtr ParseBlock() {
    auto block = NewStmt(Stmt::Kind::Block);
    ExpectKeyword("begin");
    ParseStatements(block->body, "end");
    ExpectKeyword("end");
    return block;
  }

  // Statements separated by ";" up to one of the closing keywords.
  void ParseStatements(std::vector<StmtPtr>& into, std::string_view close,
                       std::string_view close2 = {}) {
    for (;;) {
      into.push_back(ParseStatement());
      if (Symbol(";")) {
        ++i_;
        continue;
      }
      if (Keyword(close) || (!close2.empty() && Keyword(close2))) return;
      Fail("';' expected but " + Shown(Peek()) + " found");
    }
  }

  StmtPtr ParseStatement() {
    Nest nest(*this);
    const Token& t = Peek();
    if (t.kind == K::Keyword) {
      if (t.text == "begin") return ParseBlock();
      if (t.text == "if") {
        auto s = NewStmt(Stmt::Kind::If);
        ++i_;
        s->exprs.push_back(ParseExpression());
        ExpectKeyword("then");
        s->body.push_back(ParseStatement());
        if (Keyword("else")) {
          ++i_;
          s->body.push_back(ParseStatement());
        }
        return s;
      }
      if (t.text == "case") return ParseCase();
      if (t.text == "for") return ParseFor();
      if (t.text == "while") {
        auto s = NewStmt(Stmt::Kind::While);
        ++i_;
        s->exprs.push_back(ParseExpression());
        ExpectKeyword("do");
        s->body.push_back(ParseStatement());
        return s;
      }
      if (t.text == "repeat") {
        auto s = NewStmt(Stmt::Kind::Repeat);
        ++i_;
        ParseStatements(s->body, "until");
        ExpectKeyword("until");
        s->exprs.push_back(ParseExpression());
        return s;
      }
      if (t.text == "with") {
        auto s = NewStmt(Stmt::Kind::With);
        ++i_;
        s->exprs.push_back(ParseExpression());
        while (Symbol(",")) {
          ++i_;
          s->exprs.push_back(ParseExpression());
        }
        ExpectKeyword("do");
        s->body.push_back(ParseStatement());
        return s;
      }
      if (t.text == "try") return ParseTry();
      if (t.text == "end" || t.text == "until" || t.text == "else" || t.text == "except" ||
          t.text == "finally") {
        return NewStmt(Stmt::Kind::Empty);
      }
      Fail("'" + t.text + "' is not supported here");
    }
    if (t.kind == K::Symbol && t.text == ";") return NewStmt(Stmt::Kind::Empty);
    if (t.kind == K::Identifier) {
      static const std::pair<std::string_view, Stmt::Kind> kJumps[] = {
          {"exit", Stmt::Kind::Exit},
          {"break", Stmt::Kind::Break},
          {"continue", Stmt::Kind::Continue}};
      for (const auto& [word, kind] : kJumps) {
        if (rtl::SameText(t.text, word) && !Peek(1).Is(K::Symbol, ":=") &&
            !Peek(1).Is(K::Symbol, "(") && !Peek(1).Is(K::Symbol, ".")) {
          auto s = NewStmt(kind);
          ++i_;
          return s;
        }
      }
    }
    return ParseAssignmentOrCall();
  }

  StmtPtr ParseFor() {
    auto s = NewStmt(Stmt::Kind::For);
    ++i_;
    s->name = Name();
    Expect(":=");
    s->exprs.push_back(ParseExpression());
    if (Keyword("downto")) {
      s->downto = true;
      ++i_;
    } else {
      ExpectKeyword("to");
    }
    s->exprs.push_back(ParseExpression());
    ExpectKeyword("do");
    s->body.push_back(ParseStatement());
    return s;
  }

  StmtPtr ParseTry() {
    auto s = NewStmt(Stmt::Kind::Try);
    ++i_;
    auto block = NewStmt(Stmt::Kind::Block);
    ParseStatements(block->body, "except", "finally");
    s->except = Keyword("except");
    ++i_;
    s->body.push_back(std::move(block));
    auto handler = NewStmt(Stmt::Kind::Block);
    ParseStatements(handler->body, "end");
    ExpectKeyword("end");
    s->body.push_back(std::move(handler));
    return s;
  }

  // An assignment, or a call whose value is dropped.
  StmtPtr ParseAssignmentOrCall() {
    auto s = NewStmt(Stmt::Kind::Call);
    ExprPtr target = ParseExpression();
    if (Symbol(":=")) {
      if (target->kind != Expr::Kind::Name && target->kind != Expr::Kind::Member &&
          target->kind != Expr::Kind::Index) {
        Fail("Cannot assign to this expression");
      }
      ++i_;
      s->kind = Stmt::Kind::Assign;
      s->exprs.push_back(std::move(target));
      s->exprs.push_back(ParseExpression());
    } else {
      s->exprs.push_back(std::move(target));
    }
    return s;
  }

  StmtPtr ParseCase() {
    auto s = NewStmt(Stmt::Kind::Case);
    ++i_;
    s->exprs.push_back(ParseExpression());
    ExpectKeyword("of");
    while (!Keyword("else") && !Keyword("end")) {
      CaseArm arm;
      for (;;) {
        ExprPtr label = ParseExpression();
        if (Symbol("..")) {
          auto range = NewExpr(Expr::Kind::Binary);
          ++i_;
          range->op = "..";
          range->args.push_back(std::move(label));
          range->args.push_back(ParseExpression());
          label = std::move(range);
        }
        arm.labels.push_back(std::move(label));
        if (!Symbol(",")) break;
        ++i_;
      }
      Expect(":");
      arm.body = ParseStatement();
      s->arms.push_back(std::move(arm));
      if (!Symbol(";")) break;
      ++i_;
    }
    if (Keyword("else")) {
      ++i_;
      auto block = NewStmt(Stmt::Kind::Block);
      ParseStatements(block->body, "end");
      s->body.push_back(std::move(block));
    }
    ExpectKeyword("end");
    return s;
  }

  ExprPtr NewExpr(Expr::Kind kind) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = Peek().line;
    e->column = Peek().column;
    return e;
  }

  // Depth of the tree below `e`, bounded so evaluating it cannot exhaust the stack.
  ExprPtr Checked(ExprPtr e) {
    int depth = 0;
    for (const ExprPtr& a : e->args) depth = std::max(depth, depthOf_[a.get()]);
    if (depth + 1 > kMaxExpressionDepth) {
      throw CompileError(e->line, e->column, "Expression too complex");
    }
    depthOf_[e.get()] = depth + 1;
    return e;
  }

  ExprPtr Binary(std::string op, ExprPtr left, ExprPtr right, int line, int column) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::Binary;
    e->line = line;
    e->column = column;
    e->op = std::move(op);
    e->args.push_back(std::move(left));
    e->args.push_back(std::move(right));
    return Checked(std::move(e));
  }

  // Operators at one level of Pascal's precedence, or empty.
  std::string OperatorAt(int level) const {
    static const std::vector<std::string_view> kLevels[] = {
        {"=", "<>", "<", ">", "<=", ">=", "in"},
        {"+", "-", "or", "xor"},
        {"*", "/", "div", "mod", "and", "shl", "shr"}};
    const Token& t = Peek();
    if (t.kind != K::Symbol && t.kind != K::Keyword) return {};
    for (std::string_view op : kLevels[level]) {
      if (t.text == op) return t.text;
    }
    return {};
  }

  ExprPtr ParseExpression(int level = 0) {
    Nest nest(*this);
    if (level == 3) return ParseFactor();
    ExprPtr left = ParseExpression(level + 1);
    for (std::string op = OperatorAt(level); !op.empty(); op = OperatorAt(level)) {
      const int line = Peek().line, column = Peek().column;
      ++i_;
      left = Binary(op, std::move(left), ParseExpression(level + 1), line, column);
    }
    return left;
  }

  ExprPtr ParseFactor() {
    Nest nest(*this);
    const Token& t = Peek();
    ExprPtr e;
    if (t.kind == K::Integer || t.kind == K::Float || t.kind == K::String) {
      e = NewExpr(Expr::Kind::Literal);
      e->value = t.kind == K::Integer ? ScriptValue::Integer(t.integer)
                 : t.kind == K::Float ? ScriptValue::Float(t.number)
                                      : ScriptValue::String(t.text);
      ++i_;
    } else if (t.kind == K::Reference) {
      e = NewExpr(Expr::Kind::Reference);
      e->name = t.text;
      ++i_;
    } else if (t.Is(K::Keyword, "nil")) {
      e = NewExpr(Expr::Kind::Literal);
      ++i_;
    } else if (t.Is(K::Keyword, "not") || t.Is(K::Symbol, "-") || t.Is(K::Symbol, "+")) {
      e = NewExpr(Expr::Kind::Unary);
      e->op = t.text;
      ++i_;
      e->args.push_back(ParseFactor());
      return Checked(std::move(e));
    } else if (t.Is(K::Symbol, "(")) {
      ++i_;
      e = ParseExpression();
      Expect(")");
    } else if (t.Is(K::Symbol, "[")) {
      e = NewExpr(Expr::Kind::SetOf);
      ++i_;
      while (!Symbol("]")) {
        ExprPtr item = ParseExpression();
        if (Symbol("..")) {
          const int line = Peek().line, column = Peek().column;
          ++i_;
          item = Binary("..", std::move(item), ParseExpression(), line, column);
        }
        e->args.push_back(std::move(item));
        if (!Symbol(",")) break;
        ++i_;
      }
      Expect("]");
      e = Checked(std::move(e));
    } else if (t.kind == K::Identifier) {
      e = NewExpr(Expr::Kind::Name);
      e->name = t.text;
      ++i_;
      e = Checked(std::move(e));
    } else {
      Fail("Expression expected but " + Shown(t) + " found");
    }
    return ParseSelectors(std::move(e));
  }

  // .Name, [index, ...] and (arguments) after a factor.
  ExprPtr ParseSelectors(ExprPtr e) {
    for (;;) {
      if (Symbol(".")) {
        auto m = NewExpr(Expr::Kind::Member);
        ++i_;
        m->name = Name();
        m->args.push_back(std::move(e));
        e = Checked(std::move(m));
      } else if (Symbol("[") || Symbol("(")) {
        const bool call = Symbol("(");
        auto x = NewExpr(call ? Expr::Kind::Call : Expr::Kind::Index);
        ++i_;
        x->args.push_back(std::move(e));
        const std::string_view close = call ? ")" : "]";
        while (!Symbol(close)) {
          x->args.push_back(ParseExpression());
          if (!Symbol(",")) break;
          ++i_;
        }
        Expect(close);
        e = Checked(std::move(x));
      } else {
        return e;
      }
    }
  }

  std::vector<Token> t_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::unordered_map<const Expr*, int> depthOf_;
};

}  // namespace

Program Parse(std::string_view text) {
  return Parser(Tokenize(text)).Run();
}

ExprPtr ParseExpression(std::string_view text) {
  return Parser(Tokenize(text)).RunExpression();
}

}  // namespace quenlap::report::script
