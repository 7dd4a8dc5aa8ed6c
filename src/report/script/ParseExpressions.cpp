// Expressions: operators by Pascal's precedence, factors and their selectors.
#include "report/script/ParserImpl.h"

namespace quenlap::report::script {

ExprPtr Parser::NewExpr(Expr::Kind kind) {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->line = Peek().line;
  e->column = Peek().column;
  return e;
}

// Depth of the tree below `e`, bounded so evaluating it cannot exhaust the stack.
ExprPtr Parser::Checked(ExprPtr e) {
  int depth = 0;
  for (const ExprPtr& a : e->args) depth = std::max(depth, depthOf_[a.get()]);
  if (depth + 1 > kMaxExpressionDepth) {
    throw CompileError(e->line, e->column, "Expression too complex");
  }
  depthOf_[e.get()] = depth + 1;
  return e;
}

ExprPtr Parser::Binary(std::string op, ExprPtr left, ExprPtr right, int line, int column) {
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
std::string Parser::OperatorAt(int level) const {
  static const std::vector<std::string_view> kLevels[] = {
      {"=", "<>", "<", ">", "<=", ">=", "in", "is"},
      {"+", "-", "or", "xor"},
      {"*", "/", "div", "mod", "and", "shl", "shr"}};
  const Token& t = Peek();
  if (t.kind != K::Symbol && t.kind != K::Keyword) return {};
  for (std::string_view op : kLevels[level]) {
    if (t.text == op) return t.text;
  }
  return {};
}

ExprPtr Parser::ParseExpression(int level) {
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

ExprPtr Parser::ParseFactor() {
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
    e = ParseSetOf();
  } else if (t.Is(K::Symbol, "<")) {
    // <SUM(<DS."F">, MasterData1)>: an expression in angle brackets, as texts write them. Its
    // operators are those that bind closer than "<" and ">", which would end it.
    ++i_;
    e = ParseExpression(AdditiveLevel());
    Expect(">");
  } else if (t.Is(K::Symbol, "@")) {
    // @Handler: a routine as a value, which is what its name is to an event.
    ++i_;
    e = NewExpr(Expr::Kind::Literal);
    e->value = ScriptValue::String(Name());
    return Checked(std::move(e));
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

// [a, b, c..d]: a set, or the items of an open array.
ExprPtr Parser::ParseSetOf() {
  ExprPtr e = NewExpr(Expr::Kind::SetOf);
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
  return Checked(std::move(e));
}

// .Name, [index, ...] and (arguments) after a factor.
ExprPtr Parser::ParseSelectors(ExprPtr e) {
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

}  // namespace quenlap::report::script
