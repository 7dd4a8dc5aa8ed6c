// The printers CUPS knows, for preselecting the template's printer by name.
#pragma once

#include <string>
#include <vector>

namespace quenlap::print {

struct PrinterList {
  std::vector<std::string> names;
  std::string defaultName;  // empty when there is no default printer
};

// Empty when CUPS cannot be reached.
PrinterList CupsPrinters();

}  // namespace quenlap::print
