// The printers CUPS knows, for preselecting the template's printer by name.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "print/Media.h"

namespace quenlap::print {

struct PrinterList {
  std::vector<std::string> names;
  std::string defaultName;  // empty when there is no default printer
};

// Empty when CUPS cannot be reached.
PrinterList CupsPrinters();

// The printer's default resolution in dots per inch as CUPS reports it; 0 when it says none.
int CupsResolution(const std::string& printer);

// Sends `pdf` to the queue as one job named `title`, with the options given; the job's number, 0
// when CUPS took no job (a queue that does not accept jobs, or not from this user).
int CupsPrint(const std::string& printer, const std::string& title, const std::string& pdf,
              const std::vector<std::pair<std::string, std::string>>& options);

// The range of sizes the printer takes besides the ones it lists; none when it takes no others.
std::optional<CustomRange> CupsCustomSizes(const std::string& printer);

}  // namespace quenlap::print
