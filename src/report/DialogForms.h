// The dialog pages as the script sees them. A label job shows no dialog but the print dialog, so
// the script's dialogs answer as if shown and closed with OK at once: ShowModal and ModalResult
// give mrOk, each control reads what the template stores (a date edit without a stored date reads
// today), what the script sets is read back, and any method of a control does nothing. The
// handlers of a dialog and its controls (OnShow, a button's OnClick) are not run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Model.h"
#include "report/script/ScriptValue.h"

namespace quenlap::report {

class DialogForms {
 public:
  // `today`: what a date edit without a stored date reads.
  DialogForms(const std::vector<DialogControl>& controls, double today);

  // A dialog, a control or one of its properties ("Edit1.Text"), an item of its list
  // ("ComboBox1.Items" with `index`) or a modal result constant (mrOk); nullopt when `path` names
  // none of them.
  std::optional<script::ScriptValue> Get(std::string_view path,
                                         const script::ScriptValue* index) const;
  // False when `path` names no control.
  bool Set(std::string_view path, const script::ScriptValue& value);
  std::optional<script::ScriptValue> Call(std::string_view path) const;

 private:
  struct Control {
    std::string name;  // lower case
    std::string kind;
    std::vector<std::pair<std::string, script::ScriptValue>> values;  // lower-case names
  };
  const Control* Find(std::string_view name) const;

  std::vector<Control> controls_;
  double today_;
};

}  // namespace quenlap::report
