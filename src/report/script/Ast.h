// The tree a script is parsed into, from Pascal or from C++.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/script/ScriptValue.h"

namespace quenlap::report::script {

struct Expr {
  enum class Kind {
    Literal,    // value
    Name,       // name
    Reference,  // name: the text of <...>
    Unary,      // op, args[0]
    Binary,     // op, args[0], args[1]
    Member,     // args[0].name
    Index,      // args[0][args[1..]]
    Call,       // args[0](args[1..])
    SetOf,      // [args...]; a range a..b is a Binary ".."
  };
  Kind kind = Kind::Literal;
  int line = 0, column = 0;
  ScriptValue value;
  std::string name;
  std::string op;  // lower case: "+", "<=", "and", "div", "not", ...; C++'s "&&", "||", "!"
  std::vector<std::unique_ptr<Expr>> args;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

struct CaseArm {
  std::vector<ExprPtr> labels;  // values, or Binary ".." ranges
  StmtPtr body;
};

struct Stmt {
  enum class Kind {
    Empty,
    Block,   // body
    Assign,  // exprs[0] := exprs[1]
    Call,    // exprs[0], a designator evaluated for its effect
    If,      // exprs[0]; body[0] then, body[1] else (may be null)
    Case,    // exprs[0]; arms; body[0] else (may be null)
    For,     // name := exprs[0] to/downto exprs[1] do body[0]
    While,   // exprs[0], body[0]; body[1], if any: a step after each pass (C++'s for)
    Repeat,  // body..., until exprs[0]
    With,    // exprs (objects), body[0]
    Try,     // body[0] try block; body[1] its except or finally block
    Goto,    // name: the label
    Raise,   // exprs[0] the exception (none: raise again the one being handled)
    Exit,
    Break,
    Continue,
  };
  Kind kind = Kind::Empty;
  int line = 0;
  std::string name;
  std::string label;  // lower case: the label the statement carries, or empty
  bool downto = false;
  bool except = false;  // Try: an except block, not a finally block
  std::vector<ExprPtr> exprs;
  std::vector<StmtPtr> body;
  std::vector<CaseArm> arms;
};

// A type as declared: a name, or an array, record, enumeration or set written out.
struct TypeSpec;
using TypePtr = std::shared_ptr<const TypeSpec>;
struct TypeSpec {
  enum class Kind { Named, Array, Record, Enumeration, Set };
  Kind kind = Kind::Named;
  std::string name;  // Named: lower case ("integer", "tpoint"); the others: empty
  // Array: low..high of each dimension, none for a dynamic array; then its element.
  std::vector<std::pair<ExprPtr, ExprPtr>> bounds;
  TypePtr element;                                      // Array's element, Set's base
  std::vector<std::pair<std::string, TypePtr>> fields;  // Record, names in lower case
  std::vector<std::string> names;                       // Enumeration, as written
};

struct TypeDecl {
  std::string name;  // lower case
  TypePtr type;
};

struct VarDecl {
  std::string name;
  std::string type;  // lower case, as written ("integer", "string", "tfrxmemoview", "array")
  ExprPtr initial;   // may be null
  TypePtr spec;      // the type in full
  int line = 0;
};

struct ConstDecl {
  std::string name;
  ExprPtr value;  // of a typed array constant, a SetOf of its elements: (1, 2, 3)
  TypePtr type;   // may be null
};

struct Routine {
  std::string name;
  bool isFunction = false;
  struct Param {
    std::string name;
    std::string type;
    bool byRef = false;
    std::shared_ptr<const Expr> fallback;  // the default value, or null
  };
  std::vector<Param> params;
  std::vector<VarDecl> vars;
  std::vector<ConstDecl> consts;
  std::vector<Routine> routines;  // declared inside this one: they see its locals
  TypePtr result;                 // a function's
  StmtPtr body;
  int line = 0;
};

struct Program {
  std::vector<VarDecl> vars;
  std::vector<ConstDecl> consts;
  // Types of the whole script, the routines' own included; and the names their enumerations
  // declare, with their ordinals.
  std::vector<TypeDecl> types;
  std::vector<std::pair<std::string, int>> enumerations;
  std::vector<Routine> routines;
  StmtPtr main;  // the main block; null when the script has none
};

}  // namespace quenlap::report::script
