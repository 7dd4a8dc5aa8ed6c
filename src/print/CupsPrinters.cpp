#include "print/CupsPrinters.h"

#include <cups/cups.h>

#include <cmath>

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

int CupsResolution(const std::string& printer) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
  if (!dest) return 0;
  int dpi = 0;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    ipp_attribute_t* attribute =
        cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
    if (attribute && ippGetValueTag(attribute) == IPP_TAG_RESOLUTION) {
      ipp_res_t units = IPP_RES_PER_INCH;
      int y = 0;
      const int x = ippGetResolution(attribute, 0, &y, &units);
      dpi = units == IPP_RES_PER_CM ? static_cast<int>(std::lround(x * 2.54)) : x;
    }
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return dpi;
}

}  // namespace quenlap::print
