#include "print/CupsPrinters.h"

#include <cups/cups.h>

#include <cmath>
#include <string_view>
#include <utility>

namespace quenlap::print {

PrinterList CupsPrinters() {
  PrinterList list;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    // Instances ("queue/instance") are option sets of one queue, not printers of their own.
    if (dests[i].instance) continue;
    list.names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  // The desk's default as CUPS works it out for this user: LPDEST or PRINTER, the user's own
  // default (lpoptions -d), else the server's. The list's flag misses the first when the user
  // has options of their own.
  if (cups_dest_t* fallback = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)) {
    list.defaultName = fallback->name;
    cupsFreeDests(1, fallback);
  }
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

int CupsPrint(const std::string& printer, const std::string& title, const std::string& pdf,
              const std::vector<std::pair<std::string, std::string>>& options) {
  int count = 0;
  cups_option_t* list = nullptr;
  for (const auto& [name, value] : options) {
    count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
  }
  int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), count, list);
  if (job > 0) {
    const bool sent =
        cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(), CUPS_FORMAT_PDF,
                          1) == HTTP_STATUS_CONTINUE &&
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE;
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) != IPP_STATUS_OK || !sent) {
      cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
      job = 0;
    }
  }
  cupsFreeOptions(count, list);
  return job;
}

std::optional<CustomRange> CupsCustomSizes(const std::string& printer) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
  if (!dest) return std::nullopt;
  std::optional<CustomRange> range;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    // IPP lists the range as two media names, "custom_min_…" and "custom_max_…". Their sizes
    // are read at once: libcups keeps a parsed custom name in one buffer per thread.
    std::optional<std::pair<double, double>> min, max;
    ipp_attribute_t* media = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media");
    for (int i = 0; media && i < ippGetCount(media); ++i) {
      const char* name = ippGetString(media, i, nullptr);
      const std::string_view text(name ? name : "");
      const bool isMin = text.starts_with("custom_min_"), isMax = text.starts_with("custom_max_");
      if (!isMin && !isMax) continue;
      if (const pwg_media_t* size = pwgMediaForPWG(name)) {
        (isMin ? min : max) = std::pair(size->width / 100.0, size->length / 100.0);
      }
    }
    if (min && max) range = CustomRange{min->first, min->second, max->first, max->second};
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return range;
}

}  // namespace quenlap::print
