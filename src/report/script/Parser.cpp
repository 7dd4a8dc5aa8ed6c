// Declarations: the program's head, its types, variables, constants and routines.
#include "report/script/ParserImpl.h"
#include "rtl/StrUtils.h"

namespace quenlap::report::script {

namespace {

TypePtr NamedType(std::string name) {
  auto t = std::make_shared<TypeSpec>();
  t->name = std::move(name);
  return t;
}

// What a variable of the type is called in its slot: the name of a simple type, else its kind.
std::string SlotType(const TypeSpec& t) {
  // An enumeration is stored as "integer" because its names are registered with their ordinals;
  // arrays, records and sets go by their kind, for instance "array".
  switch (t.kind) {
    case TypeSpec::Kind::Named:
      return t.name;
    case TypeSpec::Kind::Array:
      return "array";
    case TypeSpec::Kind::Record:
      return "record";
    case TypeSpec::Kind::Enumeration:
      return "integer";
    case TypeSpec::Kind::Set:
      return "set";
  }
  return {};
}

}  // namespace

std::string Parser::Shown(const Token& t) {
  switch (t.kind) {
    case K::End:
      return "end of script";
    case K::String:
      // A string token is shown as the word "string", never its text.
      return "string";
    case K::Reference:
      return "<" + t.text + ">";
    default:
      return "'" + t.text + "'";
  }
}

void Parser::Expect(std::string_view symbol) {
  if (!Symbol(symbol))
    Fail("'" + std::string(symbol) + "' expected but " + Shown(Peek()) + " found");
  ++i_;
}

void Parser::ExpectKeyword(std::string_view keyword) {
  if (!Keyword(keyword)) {
    Fail("'" + std::string(keyword) + "' expected but " + Shown(Peek()) + " found");
  }
  ++i_;
}

std::string Parser::Name() {
  if (Peek().kind != K::Identifier) Fail("Identifier expected but " + Shown(Peek()) + " found");
  // The name comes back as written; callers that compare names lower-case it themselves.
  return t_[i_++].text;
}

std::vector<std::string> Parser::Names() {
  std::vector<std::string> names{Name()};
  while (Symbol(",")) {
    ++i_;
    names.push_back(Name());
  }
  return names;
}

Program Parser::Run() {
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
  // Sections may come in any order and repeat; routines at this level go to the program.
  ParseDeclarations(nullptr, program_.vars, program_.consts);
  if (Keyword("begin")) {
    program_.main = ParseBlock();
    // The main block ends with "." or ";". A script of declarations only, with no main block, is
    // accepted when the end follows them.
    if (!Symbol(".") && !Symbol(";")) Fail("'.' expected");
    ++i_;
  } else if (Peek().kind != K::End) {
    Fail("'begin' expected");
  }
  return std::move(program_);
}

ExprPtr Parser::RunExpression() {
  ExprPtr e = ParseExpression();
  // The whole text must be one expression: for `1 + 2 3` the parse stops before "3", which is
  // reported.
  if (Peek().kind != K::End) Fail("Operator expected but " + Shown(Peek()) + " found");
  return e;
}

// The sections before a block; routines go into `routine`, or the program's when null.
void Parser::ParseDeclarations(Routine* routine, std::vector<VarDecl>& vars,
                               std::vector<ConstDecl>& consts) {
  for (;;) {
    if (Keyword("var")) {
      ++i_;
      ParseVars(vars);
    } else if (Keyword("const")) {
      ++i_;
      ParseConsts(consts);
    } else if (Keyword("type")) {
      ++i_;
      ParseTypes();
    } else if (Keyword("label")) {
      // Labels are found by name when a goto runs.
      while (!Symbol(";") && Peek().kind != K::End) ++i_;
      Expect(";");
    } else if (Keyword("procedure") || Keyword("function")) {
      Nest nest(*this);
      (routine ? routine->routines : program_.routines).push_back(ParseRoutine());
    } else {
      return;
    }
  }
}

void Parser::ParseTypes() {
  do {
    // Type names are lower-cased so that ParseType's lookup ignores case; the section goes on
    // while the next token is an identifier, so a keyword such as var or begin ends it.
    std::string name = rtl::LowerAscii(Name());
    Expect("=");
    TypePtr type = ParseType();
    Expect(";");
    program_.types.push_back({std::move(name), std::move(type)});
  } while (Peek().kind == K::Identifier);
}

TypePtr Parser::ParseType() {
  Nest nest(*this);
  if (Peek().kind == K::Identifier && rtl::SameText(Peek().text, "packed")) ++i_;
  if (Keyword("array") || Keyword("record") || Symbol("(") ||
      (Peek().kind == K::Identifier && rtl::SameText(Peek().text, "set") &&
       Peek(1).Is(K::Keyword, "of"))) {
    return ParseStructuredType();
  }
  if (Keyword("class") || Keyword("object"))
    Fail("The type '" + Peek().text + "' is not supported");
  // A subrange: 1..10, 'a'..'z', clRedish..clGreenish.
  if (Peek().kind != K::Identifier || Peek(1).Is(K::Symbol, "..")) {
    const bool chars = Peek().kind == K::String;
    ParseExpression();
    Expect("..");
    ParseExpression();
    return NamedType(chars ? "char" : "integer");
  }
  std::string name = rtl::LowerAscii(Name());
  while (Symbol(".")) {
    ++i_;
    // `Classes.TStrings` becomes "classes.tstrings".
    name += "." + rtl::LowerAscii(Name());
  }
  if (Symbol("[")) SkipBrackets();  // string[20]
  // Searched from the newest, so a later type of the same name wins; the shared pointer is
  // returned, so a named type and its uses share one TypeSpec. A name never declared, such as
  // integer, becomes a plain named type.
  for (auto t = program_.types.rbegin(); t != program_.types.rend(); ++t) {
    if (t->name == name) return t->type;
  }
  return NamedType(std::move(name));
}

// array, record, (enumeration), set of.
TypePtr Parser::ParseStructuredType() {
  auto type = std::make_shared<TypeSpec>();
  if (Keyword("array")) {
    type->kind = TypeSpec::Kind::Array;
    ++i_;
    if (Symbol("[")) {
      ++i_;
      // Each dimension is `low..high` or a single name, such as an enumeration type, whose high
      // stays null; `array[1..3, 0..1] of integer` gives two bounds, and `array of integer`
      // without brackets gives none.
      do {
        // The "," that ended the previous dimension is consumed here, after the loop's condition
        // has seen it.
        if (Symbol(",")) ++i_;
        ExprPtr low = ParseExpression();
        ExprPtr high;
        if (Symbol("..")) {
          ++i_;
          high = ParseExpression();
        } else if (low->kind != Expr::Kind::Name) {
          Fail("'..' expected but " + Shown(Peek()) + " found");
        }
        type->bounds.emplace_back(std::move(low), std::move(high));
      } while (Symbol(","));
      Expect("]");
    }
    ExpectKeyword("of");
    // array of const: the values of an open array.
    type->element = Keyword("const") ? (++i_, NamedType("variant")) : ParseType();
  } else if (Keyword("record")) {
    type->kind = TypeSpec::Kind::Record;
    ++i_;
    while (!Keyword("end")) {
      const std::vector<std::string> names = Names();
      Expect(":");
      const TypePtr field = ParseType();
      // Names of one group, `a, b: integer`, share one TypeSpec and are stored lower-cased; the
      // last field may omit its ";".
      for (const std::string& n : names) type->fields.emplace_back(rtl::LowerAscii(n), field);
      if (!Symbol(";")) break;
      ++i_;
    }
    ExpectKeyword("end");
  } else if (Symbol("(")) {
    type->kind = TypeSpec::Kind::Enumeration;
    ++i_;
    type->names = Names();
    Expect(")");
    for (std::size_t k = 0; k < type->names.size(); ++k) {
      // Each name is registered with its position: `(clRed, clGreen)` gives clRed 0 and clGreen 1.
      program_.enumerations.emplace_back(type->names[k], static_cast<int>(k));
    }
  } else {
    type->kind = TypeSpec::Kind::Set;
    i_ += 2;  // set of
    type->element = ParseType();
  }
  return type;
}

void Parser::SkipBrackets() {
  int depth = 0;
  // Starts on the "[", so depth is 1 after the first token, and stops after the matching "]",
  // nested ones included.
  do {
    if (Peek().kind == K::End) Fail("']' expected");
    if (Symbol("[")) ++depth;
    if (Symbol("]")) --depth;
    ++i_;
  } while (depth > 0);
}

void Parser::ParseVars(std::vector<VarDecl>& vars) {
  do {
    const int line = Peek().line;
    const std::vector<std::string> names = Names();
    Expect(":");
    const TypePtr type = ParseType();
    ExprPtr initial;
    if (Symbol("=")) {
      ++i_;
      initial = ParseExpression();
    }
    Expect(";");
    // Every name of a group gets the same slot type and TypeSpec; the initial value, when there is
    // one, goes to the last name, which for `x: integer = 5;` is x.
    for (const std::string& name : names)
      vars.push_back({name, SlotType(*type), nullptr, type, line});
    if (initial) vars.back().initial = std::move(initial);
  } while (Peek().kind == K::Identifier);
}

void Parser::ParseConsts(std::vector<ConstDecl>& consts) {
  do {
    std::string name = Name();
    TypePtr type;
    if (Symbol(":")) {
      ++i_;
      type = ParseType();
    }
    Expect("=");
    // A parenthesised list is read as an array constant only when the declared type is an array;
    // otherwise the value is an ordinary expression.
    if (type && type->kind == TypeSpec::Kind::Array && Symbol("(")) {
      // const Days: array[1..3] of string = ('Mon', 'Tue', 'Wed');
      ExprPtr list = NewExpr(Expr::Kind::SetOf);
      ++i_;
      for (;;) {
        list->args.push_back(ParseExpression());
        if (!Symbol(",")) break;
        ++i_;
      }
      Expect(")");
      consts.push_back({std::move(name), Checked(std::move(list)), std::move(type)});
    } else {
      consts.push_back({std::move(name), ParseExpression(), std::move(type)});
    }
    Expect(";");
  } while (Peek().kind == K::Identifier);
}

void Parser::ParseParams(Routine& r) {
  ++i_;  // (
  while (!Symbol(")")) {
    bool byRef = false;
    // var and out pass by reference; const is read and dropped.
    if (Keyword("var") || Keyword("out")) {
      byRef = true;
      ++i_;
    } else if (Keyword("const")) {
      ++i_;
    }
    const Token& first = Peek();
    const std::vector<std::string> names = Names();
    std::string type;
    if (Symbol(":")) {
      ++i_;
      type = SlotType(*ParseType());
    }
    std::shared_ptr<const Expr> fallback;
    if (Symbol("=")) {
      if (byRef) Fail("A var parameter cannot have a default value");
      ++i_;
      fallback = ParseExpression();
    } else if (!r.params.empty() && r.params.back().fallback) {
      throw CompileError(first.line, first.column, "Default value expected for " + names.front());
    }
    for (const std::string& name : names) r.params.push_back({name, type, byRef, fallback});
    if (!Symbol(";")) break;
    ++i_;
  }
  Expect(")");
}

Routine Parser::ParseRoutine() {
  Routine r;
  r.line = Peek().line;
  r.isFunction = Keyword("function");
  ++i_;
  r.name = Name();
  if (Symbol("(")) ParseParams(r);
  if (r.isFunction) {
    Expect(":");
    r.result = ParseType();
  }
  Expect(";");
  if (Keyword("forward")) Fail("'forward' is not supported");
  // A routine can have its own var, const, type and nested routine sections; its types still go
  // into the program's one list.
  ParseDeclarations(&r, r.vars, r.consts);
  if (!Keyword("begin")) Fail("'begin' expected but " + Shown(Peek()) + " found");
  r.body = ParseBlock();
  Expect(";");
  return r;
}

Program Parse(std::string_view text, Language language) {
  // Only C++ passes the language to Tokenize, and Pascal uses its default; both parsers return the
  // same Program type.
  if (language == Language::Cpp) return CppParser(Tokenize(text, language)).Run();
  return Parser(Tokenize(text)).Run();
}

ExprPtr ParseExpression(std::string_view text, Language language) {
  if (language == Language::Cpp) return CppParser(Tokenize(text, language)).RunExpression();
  return Parser(Tokenize(text)).RunExpression();
}

}  // namespace quenlap::report::script
