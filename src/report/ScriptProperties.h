// The properties of a report's objects that the template's script reads and writes: one table per
// kind of object, each row read by both the script's Get and its Set.
#pragma once

#include <span>
#include <string_view>

#include "report/DataSet.h"
#include "report/Formats.h"
#include "report/Model.h"
#include "report/ObjectOverlay.h"
#include "report/script/ScriptValue.h"

namespace quenlap::report {

template <class Object>
struct ScriptProperty {
  std::string_view name;       // in lower case, after the object's name: "font.color"
  bool (*has)(const Object&);  // null: every object of the kind has it
  // Null: a part the script names on its way to a value (Memo1.Font.Color), not a value.
  script::ScriptValue (*get)(const Object&);
  // Null: read only. May throw the script's run-time error for a value it cannot take.
  void (*set)(Object&, const script::ScriptValue&, const FormatSettings&);
};

// A band as the script sees it: its place from the template, what it can change from the
// preparation.
struct ScriptBand {
  const Band* band = nullptr;
  BandState state;
};

struct ScriptPage {
  const Page* page = nullptr;
  PageState state;
};

std::span<const ScriptProperty<View>> ViewProperties();
std::span<const ScriptProperty<ScriptBand>> BandProperties();
std::span<const ScriptProperty<Subreport>> SubreportProperties();
std::span<const ScriptProperty<ScriptPage>> PageProperties();
// Read only: the script moves through no data set.
std::span<const ScriptProperty<DataSet>> DataSetProperties();

// The row of `table` named `name` that `object` has; null when none.
template <class Object>
const ScriptProperty<Object>* FindProperty(std::span<const ScriptProperty<Object>> table,
                                           std::string_view name, const Object& object) {
  for (const ScriptProperty<Object>& p : table) {
    if (p.name == name && (!p.has || p.has(object))) return &p;
  }
  return nullptr;
}

}  // namespace quenlap::report
