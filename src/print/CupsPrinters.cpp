#include "print/CupsPrinters.h"

#include <cups/cups.h>

namespace quenlap::print {

PrinterList CupsPrinters() {
  PrinterList list;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    // Instances ("queue/instance") are option sets of one queue, not printers of their own.
    if (dests[i].instance) continue;
    list.names.emplace_back(dests[i].name);
    if (dests[i].is_default) list.defaultName = dests[i].name;
  }
  cupsFreeDests(count, dests);
  return list;
}

}  // namespace quenlap::print
