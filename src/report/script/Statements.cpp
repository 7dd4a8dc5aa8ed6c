// The interpreter's statements.
#include <algorithm>

#include "report/script/InterpreterImpl.h"
#include "rtl/StrUtils.h"

namespace quenlap::report::script {

// Only Unsupported and Refused are caught here. They are reported, objects pushed by a with
// statement they cut short are dropped, and the run goes on with the next statement. Other
// exceptions pass up to the caller.
Interpreter::Impl::Flow Interpreter::Impl::Exec(const Stmt& s) {
  const std::size_t withDepth = with_.size();
  try {
    return Run(s);
  } catch (const Unsupported& u) {
    Report(u);
  } catch (const Refused& r) {
    Report(r);
  }
  with_.resize(withDepth);
  return Flow::Next;
}

// A goto from inside goes on at the statement of this block that has its label; one that does
// not find it here leaves the block.
Interpreter::Impl::Flow Interpreter::Impl::RunBlock(const Stmt& s) {
  for (std::size_t k = 0; k < s.body.size(); ++k) {
    const Flow f = Exec(*s.body[k]);
    if (f == Flow::Goto) {
      // The label is looked up only among this block's own statements. A goto whose label is not
      // here is handed up unchanged, which leaves the block.
      const auto target = std::find_if(s.body.begin(), s.body.end(),
                                       [&](const StmtPtr& c) { return c->label == goto_; });
      if (target == s.body.end()) return f;
      Step();
      // This is one less than the target's position, because the loop's ++k follows. A label at
      // position 3 sets k to 2, and the next turn runs that statement.
      k = static_cast<std::size_t>(target - s.body.begin()) - 1;
    } else if (f != Flow::Next) {
      return f;
    }
  }
  return Flow::Next;
}

// This receives the flow that ends a routine's body. A Goto still pending there found its label in
// no block.
void Interpreter::Impl::EndOfBody(Flow f) const {
  if (f == Flow::Goto) {
    throw RuntimeError("goto " + goto_ + ": no statement of the routine's blocks has the label");
  }
}

Interpreter::Impl::Flow Interpreter::Impl::RunCase(const Stmt& s) {
  const ScriptValue selector = Eval(*s.exprs[0]);
  for (const CaseArm& arm : s.arms) {
    for (const ExprPtr& label : arm.labels) {
      // A label a..b matches when the selector lies between both ends inclusively, so 5 matches
      // 1..9. Any other label must equal the selector. The first matching arm runs, and later arms
      // are not tried.
      const bool match =
          label->kind == Expr::Kind::Binary && label->op == ".."
              ? ToBoolean(ApplyBinary(">=", selector, Eval(*label->args[0]), fs_)) &&
                    ToBoolean(ApplyBinary("<=", selector, Eval(*label->args[1]), fs_))
              : ToBoolean(ApplyBinary("=", selector, Eval(*label), fs_));
      if (match) return Exec(*arm.body);
    }
  }
  // When no arm matched, the else part, kept as body[0], runs if there is one.
  return s.body.empty() ? Flow::Next : Exec(*s.body[0]);
}

Interpreter::Impl::Flow Interpreter::Impl::RunFor(const Stmt& s) {
  Slot* slot = FindSlot(rtl::LowerAscii(s.name));
  if (!slot) throw RuntimeError("Unknown variable " + s.name);
  // Both bounds are evaluated once, before the first turn.
  const std::int64_t first = ToInteger(Eval(*s.exprs[0]), fs_);
  const std::int64_t last = ToInteger(Eval(*s.exprs[1]), fs_);
  if (s.downto ? first < last : first > last) return Flow::Next;
  for (std::int64_t i = first;; i += s.downto ? -1 : 1) {
    Assign(*slot, ScriptValue::Integer(i));
    const Flow f = Exec(*s.body[0]);
    if (f == Flow::Break) break;
    // Continue ends only this turn and goes on to the next value.
    if (f == Flow::Exit || f == Flow::Goto) return f;
    // The loop stops on reaching last before stepping, so the counter never passes it. For i := 1
    // to 3 runs with 1, 2 and 3 and leaves i at 3, and a last of the largest Int64 cannot
    // overflow.
    if (i == last) break;
    Step();
  }
  return Flow::Next;
}

Interpreter::Impl::Flow Interpreter::Impl::RunWhile(const Stmt& s) {
  while (ToBoolean(Eval(*s.exprs[0]))) {
    const Flow f = Exec(*s.body[0]);
    if (f == Flow::Break) break;
    if (f == Flow::Exit || f == Flow::Goto) return f;
    // A second statement, when present, runs after the body on each turn, also after continue. Its
    // flow is not looked at.
    if (s.body.size() > 1) Exec(*s.body[1]);
    Step();
  }
  return Flow::Next;
}

Interpreter::Impl::Flow Interpreter::Impl::RunRepeat(const Stmt& s) {
  for (;;) {
    Flow f = Flow::Next;
    for (const StmtPtr& child : s.body) {
      f = Exec(*child);
      // The first statement whose flow is not Next ends the pass. Continue goes on to the
      // condition.
      if (f != Flow::Next) break;
    }
    if (f == Flow::Break) break;
    if (f == Flow::Exit || f == Flow::Goto) return f;
    // This is the condition's own line, so an error in it is reported there rather than at the
    // last statement run.
    line_ = s.exprs[0]->line;
    if (ToBoolean(Eval(*s.exprs[0]))) break;
    Step();
  }
  return Flow::Next;
}

Interpreter::Impl::Flow Interpreter::Impl::RunWith(const Stmt& s) {
  const std::size_t depth = with_.size();
  for (const ExprPtr& e : s.exprs) {
    ScriptValue object = Eval(*e);
    // Each expression must give one of the report's objects. All of them are popped together after
    // the body.
    if (!object.Is(ScriptValue::Type::Object)) throw RuntimeError("'with' needs an object");
    with_.push_back(std::move(object));
  }
  const Flow f = Exec(*s.body[0]);
  with_.resize(depth);
  return f;
}

Interpreter::Impl::Flow Interpreter::Impl::RunTry(const Stmt& s) {
  Flow f = Flow::Next;
  if (s.except) {
    // A run-time error in the try block runs the except block instead of ending the handler;
    // a bare raise there raises it again.
    try {
      f = Exec(*s.body[0]);
    } catch (const RuntimeError& e) {
      // The message is kept while the except block runs, for a bare raise and for
      // ExceptionMessage. Pop removes it when the block ends, also when it raises.
      handling_.emplace_back(e.what());
      struct Pop {
        ~Pop() { in.handling_.pop_back(); }
        Impl& in;
      } pop{*this};
      return Exec(*s.body[1]);
    }
    return f;
  }
  // In try..finally, an error runs the finally block and then goes on upward. Without an error, a
  // flow other than Next from the finally block, such as exit, wins over the try block's.
  try {
    f = Exec(*s.body[0]);
  } catch (const RuntimeError&) {
    Exec(*s.body[1]);
    throw;
  }
  const Flow after = Exec(*s.body[1]);
  return after != Flow::Next ? after : f;
}

// raise Exception.Create('text') and its kin: the text is the error's message.
void Interpreter::Impl::RunRaise(const Stmt& s) {
  if (s.exprs.empty()) {
    if (handling_.empty()) throw RuntimeError("'raise' without an exception outside 'except'");
    throw RuntimeError(handling_.back());
  }
  const Expr& e = *s.exprs[0];
  // args[0] is the called member, so two args mean Create with one argument. For CreateFmt, the
  // format function takes its arguments from args[1] on.
  if (e.kind == Expr::Kind::Call && e.args[0]->kind == Expr::Kind::Member) {
    const std::string method = rtl::LowerAscii(e.args[0]->name);
    if (method == "create" && e.args.size() == 2) throw RuntimeError(ToText(Eval(*e.args[1]), fs_));
    if (method == "createfmt" && e.args.size() == 3) {
      throw RuntimeError(ToText(*CallBuiltin("format", e, 1), fs_));
    }
  }
  throw RuntimeError(ToText(Eval(e), fs_));
}

Interpreter::Impl::Flow Interpreter::Impl::Run(const Stmt& s) {
  Nested nested(depth_, kMaxRunDepth);
  line_ = s.line;
  Step();
  switch (s.kind) {
    case Stmt::Kind::Empty:
      return Flow::Next;
    case Stmt::Kind::Block:
      return RunBlock(s);
    case Stmt::Kind::Assign: {
      const Expr& target = *s.exprs[0];
      const Expr& value = *s.exprs[1];
      // a := [1, 2, 3] fills an array.
      if (value.kind == Expr::Kind::SetOf && target.kind == Expr::Kind::Name) {
        if (Slot* slot = FindSlot(rtl::LowerAscii(target.name));
            slot && slot->Value().Is(ScriptValue::Type::Array)) {
          Assign(*slot, ArrayOf(value));
          return Flow::Next;
        }
      }
      AssignTo(target, Eval(value));
      return Flow::Next;
    }
    case Stmt::Kind::Call:
      Eval(*s.exprs[0]);
      return Flow::Next;
    case Stmt::Kind::If:
      if (ToBoolean(Eval(*s.exprs[0]))) return Exec(*s.body[0]);
      return s.body.size() > 1 ? Exec(*s.body[1]) : Flow::Next;
    case Stmt::Kind::Case:
      return RunCase(s);
    case Stmt::Kind::For:
      return RunFor(s);
    case Stmt::Kind::While:
      return RunWhile(s);
    case Stmt::Kind::Repeat:
      return RunRepeat(s);
    case Stmt::Kind::With:
      return RunWith(s);
    case Stmt::Kind::Try:
      return RunTry(s);
    case Stmt::Kind::Goto:
      goto_ = s.name;
      return Flow::Goto;
    case Stmt::Kind::Raise:
      // RunRaise always throws, so control never reaches the next case.
      RunRaise(s);
    case Stmt::Kind::Exit:
      return Flow::Exit;
    case Stmt::Kind::Break:
      return Flow::Break;
    case Stmt::Kind::Continue:
      return Flow::Continue;
  }
  return Flow::Next;
}

}  // namespace quenlap::report::script
