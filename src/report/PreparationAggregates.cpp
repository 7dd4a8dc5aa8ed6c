// Aggregates (SUM, COUNT, AVG, MIN, MAX) in texts and scripts: which rows each goes over, and
// their values as the rows go by.
#include "report/PreparationRun.h"

#include <algorithm>
#include <string>
#include <utility>

#include "report/Expressions.h"
#include "report/ReportScript.h"
#include "rtl/Numbers.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

// Indexed by the int value of an AggregateKind when a problem names the call, so its order has to
// follow that enum's.
constexpr std::string_view kAggregateNames[] = {"SUM", "COUNT", "AVG", "MIN", "MAX"};

// The data band whose rows an aggregate of `holder` goes over when the call names none: the one
// the holder is a header or footer of, else the page's only data band.
const Band* DefaultDataBand(const BandTree& tree, const Band& holder) {
  for (const DataNode& node : tree.nodes) {
    const auto has = [&](const std::vector<const Band*>& bands) {
      return std::find(bands.begin(), bands.end(), &holder) != bands.end();
    };
    // The first data node that has the holder as its band, header, footer or any group header or
    // footer wins. For example, a group footer of node B gives B's band.
    if (node.band == &holder || node.header == &holder || node.footer == &holder ||
        has(node.groupHeaders) || has(node.groupFooters)) {
      return node.band;
    }
  }
  // This fallback applies only when the page has exactly one data node. With none, or with two or
  // more that did not match, the result is null, and the caller reports it.
  return tree.nodes.size() == 1 ? tree.nodes.front().band : nullptr;
}

// The aggregates of the text `view`, as the text writes them.
std::vector<std::pair<std::string, AggregateCall>> AggregatesOf(const View& view,
                                                                const FormatSettings& fs) {
  std::vector<std::pair<std::string, AggregateCall>> found;
  // Only memo kinds carry expressions; any other view gives an empty list.
  if (view.kind != ViewKind::Memo && view.kind != ViewKind::SysMemo) return found;
  ExpandExpressions(
      view.memo,
      [&](std::string_view e) {
        // The callback only records calls, and the expanded text is thrown away. Each expression
        // is kept with its exact text, which lets Calc match it later.
        if (auto call = ParseAggregate(e)) found.emplace_back(std::string(e), std::move(*call));
        return Value::Null();
      },
      fs);
  return found;
}

}  // namespace

// Runs before layout. Each aggregate in a banded text becomes an entry that ties its holder band,
// its text, its data band and a fresh accumulator; script calls are added after these.
void Preparation::CollectAggregates() {
  for (const Page& page : report_.pages) {
    // A text on no band has no rows to gather.
    for (const View& view : page.views) {
      for (const auto& [expression, call] : AggregatesOf(view, options_.settings)) {
        problems_.push_back(
            "The template uses what this report engine does not support; it is left out:\n"
            "aggregates in texts on no band (" +
            expression + " in \"" + view.name + "\")");
      }
    }
    const BandTree tree = BuildBandTree(page);
    for (const Band& band : page.bands) {
      for (const View& view : band.views) {
        // Bound without const so that the expression and the call can be moved into the entry.
        for (auto& [expression, call] : AggregatesOf(view, options_.settings)) {
          const std::string what = "The text \"" + view.name + "\" shows " +
                                   std::string(kAggregateNames[static_cast<int>(call.kind)]);
          const Band* data = nullptr;
          if (call.band.empty()) {
            data = DefaultDataBand(tree, band);
            if (!data) {
              problems_.push_back(what + " without naming its data band, and its band \"" +
                                  band.name + "\" belongs to none.");
            }
          } else {
            for (const Band& b : page.bands) {
              if (IsDataBand(b.kind) && rtl::SameText(b.name, call.band)) data = &b;
            }
            if (!data) {
              problems_.push_back(what + " over \"" + call.band +
                                  "\", which is no data band of its page.");
            }
          }
          // 1: rows of the band hidden count too; 2: not started again when its band prints.
          const std::optional<double> flags =
              call.flags.empty() ? std::optional(0.0) : rtl::TextToFloat(call.flags);
          // Flags must be a whole number from 0 to 3, so "1.5" or "-1" is reported. Text that does
          // not parse leaves the entry's flags at 0.
          if (!flags || *flags < 0 || *flags > 3 || *flags != static_cast<int>(*flags)) {
            problems_.push_back(
                "The template uses what this report engine does not support; it is left out:\n" +
                std::string("the flags argument of aggregates (") + call.flags + " in \"" +
                view.name + "\")");
          }
          // Problems about the band and about the flags are both reported before an entry with no
          // data band is dropped.
          if (!data) continue;
          // The kind is read before the call is moved into the entry.
          const AggregateKind kind = call.kind;
          aggregates_.push_back(
              {&band, std::move(expression), std::move(call), data, report::Aggregate(kind)});
          aggregates_.back().flags = flags ? static_cast<int>(*flags) : 0;
        }
      }
    }
  }
  if (script_) CollectScriptAggregates();
}

void Preparation::CollectScriptAggregates() {
  // Each script call is matched on every page to the first data band named as the call names it,
  // ignoring case; pages without that band are skipped.
  for (const ReportScript::AggregateCall& c : script_->AggregateCalls()) {
    for (const Page& page : report_.pages) {
      const auto data = std::find_if(page.bands.begin(), page.bands.end(), [&](const Band& b) {
        return IsDataBand(b.kind) && rtl::SameText(b.name, c.band);
      });
      if (data == page.bands.end()) continue;
      // The flags as a whole number written in the call, as texts write them.
      int flags = 0;
      if (c.flags) {
        const script::ScriptValue& v = c.flags->value;
        // Only a literal integer from 0 to 3 is accepted. A variable or any other expression is
        // reported, and flags stays 0.
        if (c.flags->kind == script::Expr::Kind::Literal &&
            v.Is(script::ScriptValue::Type::Integer) && v.integer >= 0 && v.integer <= 3) {
          flags = static_cast<int>(v.integer);
        } else {
          problems_.push_back(
              "The template uses what this report engine does not support; it is left out:\n"
              "the flags argument of aggregates (in the script, line " +
              std::to_string(c.call->line) + ")");
        }
      }
      AggregateEntry entry{
          nullptr,    {},   {c.kind, {}, c.band, {}}, &*data, report::Aggregate(c.kind), c.call,
          c.argument, flags};
      // The entry with no holder gathers from the start of the report and is never reset by
      // ResetAggregates.
      aggregates_.push_back(entry);
      // Every other band of the page gets its own copy, so each one can hold a value that is reset
      // when it prints.
      for (const Band& holder : page.bands) {
        if (&holder == &*data) continue;
        entry.holder = &holder;
        aggregates_.push_back(entry);
      }
    }
  }
}

// The entry of the band being laid out is preferred, then the entry with no holder. The result is
// nullopt when no page collected the call.
std::optional<Value> Preparation::Aggregate(const script::Expr& call) {
  const AggregateEntry* running = nullptr;  // gathered since the report started
  for (const AggregateEntry& entry : aggregates_) {
    if (entry.scriptCall != &call) continue;
    if (entry.holder == laying_) return entry.value.Result();
    if (!entry.holder) running = &entry;
  }
  return running ? std::optional(running->value.Result()) : std::nullopt;
}

Value Preparation::Calc(std::string_view expression) {
  for (const AggregateEntry& entry : aggregates_) {
    // A text aggregate is found only by its exact text on the band being laid out. Any other
    // expression, including the same aggregate on another band, goes to values_.Calc.
    if (entry.holder == laying_ && !entry.scriptCall && entry.expression == expression) {
      return entry.value.Result();
    }
  }
  return values_.Calc(expression, run_, &problems_);
}

void Preparation::CountRow(const Band& band, bool visible) {
  for (AggregateEntry& entry : aggregates_) {
    // A hidden row (visible false) counts only for entries that carry kCountHidden.
    if (entry.dataBand != &band || !(visible || (entry.flags & kCountHidden))) continue;
    if (entry.scriptCall) {
      // Script entries evaluate their argument through the script; with no argument, Null is
      // added.
      const std::optional<Value> v =
          entry.scriptArgument ? script_->Evaluate(*entry.scriptArgument) : std::nullopt;
      entry.value.Add(v.value_or(Value::Null()));
      continue;
    }
    // An empty argument adds Null.
    entry.value.Add(entry.call.argument.empty()
                        ? Value::Null()
                        : values_.Calc(entry.call.argument, run_, &problems_));
  }
}

void Preparation::ResetAggregates(const Band& band) {
  for (AggregateEntry& entry : aggregates_) {
    // Entries with kRunningTotal keep gathering across prints of their holder.
    if (entry.holder == &band && !(entry.flags & kRunningTotal)) entry.value.Reset();
  }
}

void Preparation::CountHiddenRows(const Band& band) {
  // Returns early so that no data is walked when no entry wants hidden rows.
  if (std::none_of(aggregates_.begin(), aggregates_.end(), [&](const AggregateEntry& e) {
        return e.dataBand == &band && (e.flags & kCountHidden);
      })) {
    return;
  }
  const BandState state = overlay_.Read(band);
  // A fixed row count wins; the data set is looked up only when rowCount is 0 or less.
  DataSet* ds = state.rowCount > 0 ? nullptr : values_.FindDataSet(state.dataSetName);
  if (state.rowCount <= 0 && !ds) return;  // told when a band that prints reads it
  // A data set that an outer band is already iterating is not rewound; only its current row
  // counts, once.
  const bool current =
      ds && std::find(iterating_.begin(), iterating_.end(), ds) != iterating_.end();
  if (ds && !current) ds->First();
  const int outerLine = run_.line;
  // Bounded by kMaxRows and by the time limit.
  for (int row = 0; row < kMaxRows && !OutOfTime(); ++row) {
    // For example, a rowCount of 3 counts rows 0, 1 and 2.
    if (state.rowCount > 0 ? row >= state.rowCount : current ? row >= 1 : ds->Eof()) break;
    // While counting, run_.line is 1-based. It is restored afterwards so that the outer band's
    // line is unchanged.
    run_.line = row + 1;
    CountRow(band, false);
    if (ds && !current) ds->Next();
  }
  run_.line = outerLine;
}

}  // namespace quenlap::report
