// Statements: blocks, the control statements, assignments and calls.
#include "report/script/ParserImpl.h"
#include "rtl/StrUtils.h"

namespace quenlap::report::script {

namespace {

// Labels are names or numbers: `again:`, `10:`.
std::string LabelOf(const Token& t) {
  // Integer labels become their decimal text and names go to lower case, so `Again:` matches `goto
  // again` and `010:` matches `goto 10`.
  return t.kind == Token::Kind::Integer ? std::to_string(t.integer) : rtl::LowerAscii(t.text);
}

}  // namespace

StmtPtr Parser::NewStmt(Stmt::Kind kind) {
  auto s = std::make_unique<Stmt>();
  s->kind = kind;
  // The line is that of the current token, so callers make the statement before consuming its
  // first word.
  s->line = Peek().line;
  return s;
}

// begin ... end
StmtPtr Parser::ParseBlock() {
  auto block = NewStmt(Stmt::Kind::Block);
  ExpectKeyword("begin");
  ParseStatements(block->body, "end");
  ExpectKeyword("end");
  return block;
}

// Statements separated by ";" up to one of the closing keywords.
void Parser::ParseStatements(std::vector<StmtPtr>& into, std::string_view close,
                             std::string_view close2) {
  for (;;) {
    // A ";" before the closing word is allowed: the next ParseStatement sees that word, returns an
    // Empty statement without consuming it, and the loop stops, so `begin a; end` holds a and one
    // Empty.
    into.push_back(ParseStatement());
    if (Symbol(";")) {
      ++i_;
      continue;
    }
    if (Keyword(close) || (!close2.empty() && Keyword(close2))) return;
    Fail("';' expected but " + Shown(Peek()) + " found");
  }
}

StmtPtr Parser::ParseStatement() {
  Nest nest(*this);
  const Token& t = Peek();
  // A label: `again: x := x + 1`, `10: ...`.
  if ((t.kind == K::Identifier || t.kind == K::Integer) && Peek(1).Is(K::Symbol, ":")) {
    std::string label = LabelOf(t);
    i_ += 2;
    if ((Peek().kind == K::Identifier || Peek().kind == K::Integer) && Peek(1).Is(K::Symbol, ":")) {
      Fail("A statement takes one label");
    }
    // The label goes on whatever statement follows, even an Empty one, as in `again: ;`.
    StmtPtr s = ParseStatement();
    s->label = std::move(label);
    return s;
  }
  if (t.kind == K::Keyword) return ParseKeywordStatement();
  if (t.kind == K::Symbol && t.text == ";") return NewStmt(Stmt::Kind::Empty);
  if (t.kind == K::Identifier) {
    static const std::pair<std::string_view, Stmt::Kind> kJumps[] = {
        {"exit", Stmt::Kind::Exit},
        {"break", Stmt::Kind::Break},
        {"continue", Stmt::Kind::Continue}};
    for (const auto& [word, kind] : kJumps) {
      // exit, break and continue arrive as identifiers and match in any case; followed by ":=",
      // "(" or "." they are a variable, a call or an object, as in `Break := True`, and go to
      // ParseAssignmentOrCall.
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

StmtPtr Parser::ParseKeywordStatement() {
  const std::string word = Peek().text;
  if (word == "begin") return ParseBlock();
  if (word == "case") return ParseCase();
  if (word == "for") return ParseFor();
  if (word == "try") return ParseTry();
  // A closing word stands for an empty statement and is left in place, so `if a then else b` and
  // `begin end` parse.
  if (word == "end" || word == "until" || word == "else" || word == "except" || word == "finally") {
    return NewStmt(Stmt::Kind::Empty);
  }
  if (word == "goto") {
    auto s = NewStmt(Stmt::Kind::Goto);
    ++i_;
    if (Peek().kind != K::Identifier && Peek().kind != K::Integer) {
      Fail("Label expected but " + Shown(Peek()) + " found");
    }
    s->name = LabelOf(t_[i_++]);
    return s;
  }
  if (word == "raise") {
    auto s = NewStmt(Stmt::Kind::Raise);
    ++i_;
    // A bare `raise` is one followed by ";" or a closing word; it holds no expression.
    if (!Symbol(";") && !Keyword("end") && !Keyword("else") && !Keyword("until") &&
        !Keyword("except") && !Keyword("finally")) {
      s->exprs.push_back(ParseExpression());
    }
    return s;
  }
  if (word == "if" || word == "while" || word == "with") {
    auto s = NewStmt(word == "if"      ? Stmt::Kind::If
                     : word == "while" ? Stmt::Kind::While
                                       : Stmt::Kind::With);
    ++i_;
    s->exprs.push_back(ParseExpression());
    // `with a, b do` collects several expressions; if and while take one.
    while (word == "with" && Symbol(",")) {
      ++i_;
      s->exprs.push_back(ParseExpression());
    }
    ExpectKeyword(word == "if" ? "then" : "do");
    s->body.push_back(ParseStatement());
    // The else binds to the nearest if, as the inner ParseStatement meets it first.
    if (word == "if" && Keyword("else")) {
      ++i_;
      s->body.push_back(ParseStatement());
    }
    return s;
  }
  if (word == "repeat") {
    auto s = NewStmt(Stmt::Kind::Repeat);
    ++i_;
    ParseStatements(s->body, "until");
    ExpectKeyword("until");
    s->exprs.push_back(ParseExpression());
    return s;
  }
  Fail("'" + word + "' is not supported here");
}

StmtPtr Parser::ParseFor() {
  auto s = NewStmt(Stmt::Kind::For);
  ++i_;
  s->name = Name();
  Expect(":=");
  // exprs holds the start and then the limit, with downto recorded as a flag.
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

StmtPtr Parser::ParseTry() {
  auto s = NewStmt(Stmt::Kind::Try);
  ++i_;
  auto block = NewStmt(Stmt::Kind::Block);
  ParseStatements(block->body, "except", "finally");
  // ParseStatements stopped at except or finally, so the word consumed here is one of them; except
  // is true for except and false for finally. body holds the guarded block, then the handler.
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
StmtPtr Parser::ParseAssignmentOrCall() {
  auto s = NewStmt(Stmt::Kind::Call);
  ExprPtr target = ParseExpression();
  // Only a name, a member or an index can take ":="; any other expression is kept as a statement
  // on its own, such as a call whose result is dropped.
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

StmtPtr Parser::ParseCase() {
  auto s = NewStmt(Stmt::Kind::Case);
  ++i_;
  s->exprs.push_back(ParseExpression());
  ExpectKeyword("of");
  while (!Keyword("else") && !Keyword("end")) {
    CaseArm arm;
    for (;;) {
      ExprPtr label = ParseExpression();
      // `1..3` becomes a ".." Binary holding both ends; the labels of one arm are separated by
      // commas.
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
    // An arm with no ";" after it ends the list; one with it loops back, where else or end also
    // stops it.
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

}  // namespace quenlap::report::script
