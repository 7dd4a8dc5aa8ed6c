// The C++ script front end: C-like syntax read into the tree Pascal makes, so that both languages
// share the interpreter, its functions and the objects it reaches.
#include "report/script/ParserImpl.h"
#include "rtl/StrUtils.h"

namespace quenlap::report::script {

namespace {

// A type as a C++ script writes it, named as the interpreter knows it; "" takes any value.
std::string TypeName(const std::string& written) {
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"int", "integer"},  {"long", "integer"}, {"short", "integer"}, {"float", "double"},
      {"bool", "boolean"}, {"var", ""},         {"variant", ""}};
  // Matching is case-insensitive through this lower-case copy: "Float" becomes "double", and a
  // name the table lacks, such as "TfrxMemoView", comes back as "tfrxmemoview".
  const std::string lower = rtl::LowerAscii(written);
  for (const auto& [cpp, name] : kNames) {
    if (lower == cpp) return std::string(name);
  }
  return lower;
}

// Operators by precedence, loosest first, each with the tree's name for it.
using Operators = std::vector<std::pair<std::string_view, std::string_view>>;
// ParseExpression indexes these rows by level, row 0 binding loosest; the second of each pair is
// the spelling the shared tree expects, so "==" becomes "=", "!=" becomes "<>" and "%" becomes
// "mod".
const Operators kLevels[] = {
    {{"||", "||"}},
    {{"&&", "&&"}},
    {{"==", "="}, {"!=", "<>"}},
    {{"<", "<"}, {">", ">"}, {"<=", "<="}, {">=", ">="}},
    {{"+", "+"}, {"-", "-"}},
    {{"*", "*"}, {"/", "/"}, {"%", "mod"}},
};
constexpr int kUnaryLevel = static_cast<int>(std::size(kLevels));

// Words of C++ that a script of a label does not need.
constexpr std::string_view kUnsupported[] = {"do", "switch", "case", "try", "new", "delete"};

}  // namespace

Program CppParser::Run() {
  while (Peek().kind != K::End) {
    if (Symbol(";")) {
      ++i_;
    } else if (Symbol("{")) {
      // A second top-level "{...}" is refused. The first becomes the main block: its declarations
      // go to the program's variables, and a return with a value is refused in it.
      if (program_.main) Fail("The script has one main block");
      vars_ = &program_.vars;
      inFunction_ = false;
      program_.main = ParseBlock();
    } else if (Keyword("void") || (StartsDeclaration() && Peek(2).Is(K::Symbol, "("))) {
      program_.routines.push_back(ParseRoutine());
    } else if (Keyword("var") || StartsDeclaration()) {
      vars_ = &program_.vars;
      ParseDeclaration(true);
      Expect(";");
    } else {
      Fail("Declaration or '{' expected but " + Shown(Peek()) + " found");
    }
  }
  return std::move(program_);
}

// `int x`, `TfrxMemoView m`: a type and a name, which no expression starts with.
bool CppParser::StartsDeclaration() const {
  return Peek().kind == K::Identifier && Peek(1).kind == K::Identifier;
}

Routine CppParser::ParseRoutine() {
  Routine r;
  r.line = Peek().line;
  r.isFunction = !Keyword("void");
  if (r.isFunction) {
    Name();  // the type of the value: the value is taken as it is
  } else {
    ++i_;
  }
  r.name = Name();
  Expect("(");
  if (Keyword("void") && Peek(1).Is(K::Symbol, ")")) ++i_;
  while (!Symbol(")")) {
    std::string type;
    // A parameter may be typed, `int a`, or bare, `a`; a bare one keeps an empty type and so takes
    // any value, and none is passed by reference or has a default.
    if (StartsDeclaration()) type = TypeName(Name());
    r.params.push_back({Name(), std::move(type), false, nullptr});
    if (!Symbol(",")) break;
    ++i_;
  }
  Expect(")");
  vars_ = &r.vars;
  inFunction_ = r.isFunction;
  r.body = ParseBlock();
  vars_ = nullptr;  // `r` moves out: declarations find their place anew
  return r;
}

// Reads `int a = 1, b;` with one type for every name and adds each name to the list vars_ points
// at, so a declaration inside a nested block still lands in the routine's one list.
StmtPtr CppParser::ParseDeclaration(bool global) {
  const int line = Peek().line;
  std::string type;
  if (Keyword("var")) {
    ++i_;
  } else {
    type = TypeName(Name());
  }
  auto assignments = NewStmt(Stmt::Kind::Block);
  for (;;) {
    auto target = NewExpr(Expr::Kind::Name);
    VarDecl v{Name(), type, nullptr, nullptr, line};
    if (Symbol("=")) {
      auto assign = NewStmt(Stmt::Kind::Assign);
      ++i_;
      ExprPtr value = ParseExpression();
      // A global keeps the expression as its initial value; a local gets an assignment in the
      // returned block instead, which runs where the declaration stands. `int i = 0, j;` in a
      // routine yields the one assignment `i = 0`.
      if (global) {
        v.initial = std::move(value);
      } else {
        target->name = v.name;
        assign->exprs.push_back(Checked(std::move(target)));
        assign->exprs.push_back(std::move(value));
        assignments->body.push_back(std::move(assign));
      }
    }
    vars_->push_back(std::move(v));
    if (!Symbol(",")) break;
    ++i_;
  }
  return assignments;
}

StmtPtr CppParser::ParseBlock() {
  auto block = NewStmt(Stmt::Kind::Block);
  Expect("{");
  while (!Symbol("}")) {
    if (Peek().kind == K::End) Fail("'}' expected but end of script found");
    block->body.push_back(ParseStatement());
  }
  ++i_;
  return block;
}

StmtPtr CppParser::ParseStatement() {
  Nest nest(*this);
  // Blocks, if, while, for and return skip the final Expect: the first four end with an inner
  // statement, and ParseReturn consumes its own ";".
  if (Symbol("{")) return ParseBlock();
  StmtPtr s;
  if (Symbol(";")) {
    s = NewStmt(Stmt::Kind::Empty);
  } else if (Keyword("if") || Keyword("while")) {
    s = NewStmt(Keyword("if") ? Stmt::Kind::If : Stmt::Kind::While);
    ++i_;
    Expect("(");
    s->exprs.push_back(ParseExpression());
    Expect(")");
    s->body.push_back(ParseStatement());
    if (s->kind == Stmt::Kind::If && Keyword("else")) {
      ++i_;
      s->body.push_back(ParseStatement());
    }
    return s;
  } else if (Keyword("for")) {
    return ParseFor();
  } else if (Keyword("return")) {
    return ParseReturn();
  } else if (Keyword("break") || Keyword("continue")) {
    s = NewStmt(Keyword("break") ? Stmt::Kind::Break : Stmt::Kind::Continue);
    ++i_;
  } else if (Keyword("var") || StartsDeclaration()) {
    s = ParseDeclaration(false);
  } else if (Peek().kind == K::Keyword) {
    // Any other keyword fails: those in kUnsupported by name, as "'switch' is not supported", and
    // others, such as a stray "else", with the general message.
    const bool unsupported = std::find(std::begin(kUnsupported), std::end(kUnsupported),
                                       Peek().text) != std::end(kUnsupported);
    Fail(unsupported ? "'" + Peek().text + "' is not supported"
                     : "Statement expected but " + Shown(Peek()) + " found");
  } else {
    s = ParseSimple();
  }
  Expect(";");
  return s;
}

// for (init; condition; step) body: the init, then a loop that runs the step after each pass,
// one left by continue too.
StmtPtr CppParser::ParseFor() {
  // `for (int i = 0; i < 3; i++) s += i;` becomes Block[Block[i = 0], While(i < 3)[s = s + i, i =
  // i + 1]]; a declared counter joins the routine's variables like any other.
  auto outer = NewStmt(Stmt::Kind::Block);
  auto loop = NewStmt(Stmt::Kind::While);
  ++i_;
  Expect("(");
  if (Keyword("var") || StartsDeclaration()) {
    outer->body.push_back(ParseDeclaration(false));
  } else if (!Symbol(";")) {
    outer->body.push_back(ParseSimple());
  }
  Expect(";");
  if (Symbol(";")) {
    auto always = NewExpr(Expr::Kind::Literal);
    always->value = ScriptValue::Boolean(true);
    loop->exprs.push_back(std::move(always));
  } else {
    loop->exprs.push_back(ParseExpression());
  }
  Expect(";");
  // An empty step is an Empty statement, so the loop body always holds the body and then the step.
  StmtPtr step = Symbol(")") ? NewStmt(Stmt::Kind::Empty) : ParseSimple();
  Expect(")");
  loop->body.push_back(ParseStatement());
  loop->body.push_back(std::move(step));
  outer->body.push_back(std::move(loop));
  return outer;
}

// return; leaves the routine; return x; sets its value first.
StmtPtr CppParser::ParseReturn() {
  auto exit = NewStmt(Stmt::Kind::Exit);
  ++i_;
  if (Symbol(";")) {
    ++i_;
    return exit;
  }
  // `return x;` becomes Block[Result = x, Exit], Result being the name the shared tree gives a
  // function's value; in a void routine or the main block a value is refused.
  if (!inFunction_) Fail("Only a function that is not void returns a value");
  auto block = NewStmt(Stmt::Kind::Block);
  auto assign = NewStmt(Stmt::Kind::Assign);
  auto result = NewExpr(Expr::Kind::Name);
  result->name = "Result";
  assign->exprs.push_back(Checked(std::move(result)));
  assign->exprs.push_back(ParseExpression());
  Expect(";");
  block->body.push_back(std::move(assign));
  block->body.push_back(std::move(exit));
  return block;
}

StmtPtr CppParser::ParseSimple() {
  auto s = NewStmt(Stmt::Kind::Call);
  // ++x and x++ alike: the value of the expression is not used.
  std::string step = Symbol("++") || Symbol("--") ? t_[i_++].text : "";
  ExprPtr target = ParseExpression();
  static constexpr std::string_view kAssignments[] = {"=", "+=", "-=", "*=", "/="};
  const bool assigns = Peek().kind == K::Symbol &&
                       std::find(std::begin(kAssignments), std::end(kAssignments), Peek().text) !=
                           std::end(kAssignments);
  // With no step, no assignment operator and no postfix operator, the expression stands alone, as
  // a call such as `ShowMessage(x)`.
  if (step.empty() && !assigns && !Symbol("++") && !Symbol("--")) {
    s->exprs.push_back(std::move(target));
    return s;
  }
  if (target->kind != Expr::Kind::Name && target->kind != Expr::Kind::Member &&
      target->kind != Expr::Kind::Index) {
    Fail("Cannot assign to this expression");
  }
  std::string op;
  // With no prefix, the next token is either an assignment operator, which goes into op, or a
  // postfix "++"/"--", which goes into step.
  if (step.empty()) (assigns ? op : step) = t_[i_++].text;
  s->kind = Stmt::Kind::Assign;
  ExprPtr value;
  if (!step.empty()) {
    auto one = NewExpr(Expr::Kind::Literal);
    one->value = ScriptValue::Integer(1);
    // `i++` and `--i` become `i = i + 1` and `i = i - 1`, the sign being the step's first
    // character; the target is cloned because each tree node has one owner.
    value = Binary(step.substr(0, 1), Clone(*target), std::move(one), s->line, target->column);
  } else if (op == "=") {
    value = ParseExpression();
  } else {
    // `x *= 2` becomes `x = x * 2`: the operator's first character names the binary operation.
    value = Binary(op.substr(0, 1), Clone(*target), ParseExpression(), s->line, target->column);
  }
  s->exprs.push_back(std::move(target));
  s->exprs.push_back(std::move(value));
  return s;
}

ExprPtr CppParser::Clone(const Expr& e) {
  auto copy = std::make_unique<Expr>();
  copy->kind = e.kind;
  copy->line = e.line;
  copy->column = e.column;
  copy->value = e.value;
  copy->name = e.name;
  copy->op = e.op;
  for (const ExprPtr& a : e.args) copy->args.push_back(Clone(*a));
  depthOf_[copy.get()] = depthOf_[&e];
  return copy;
}

int CppParser::AdditiveLevel() const {
  // Row 4 of kLevels, "+" and "-": inside `<...>` only additive, multiplicative and unary
  // operators are read, so the closing ">" is not taken as a comparison.
  return kUnaryLevel - 2;
}

ExprPtr CppParser::ParseExpression(int level) {
  if (level == kUnaryLevel) return ParseUnary();
  ExprPtr left = ParseExpression(level + 1);
  for (;;) {
    const Token& t = Peek();
    const auto& ops = kLevels[level];
    const auto op = std::find_if(ops.begin(), ops.end(),
                                 [&](const auto& o) { return t.Is(K::Symbol, o.first); });
    // No operator of this row, so the operand goes back to the looser level. Looping rather than
    // recursing makes each row left-associative: `a - b - c` is `(a - b) - c`.
    if (op == ops.end()) return left;
    const int line = t.line, column = t.column;
    ++i_;
    left =
        Binary(std::string(op->second), std::move(left), ParseExpression(level + 1), line, column);
  }
}

ExprPtr CppParser::ParseUnary() {
  Nest nest(*this);
  if (Symbol("!") || Symbol("-") || Symbol("+")) {
    auto e = NewExpr(Expr::Kind::Unary);
    e->op = t_[i_++].text;
    e->args.push_back(ParseUnary());
    return Checked(std::move(e));
  }
  // A C++ script has no set literal, so "[" is refused here before ParseFactor could read it as
  // one.
  if (Symbol("[")) Fail("Expression expected but '[' found");
  return ParseFactor();
}

}  // namespace quenlap::report::script
