#include "print/CupsPrinters.h"

#include <cups/cups.h>

#include <cmath>
#include <string_view>
#include <utility>

#include "rtl/Handles.h"

namespace quenlap::print {

PrinterList CupsPrinters() {
  PrinterList list;
  cups_dest_t* found = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &found);
  const rtl::CupsDests dests(count, found);
  for (int i = 0; i < count; ++i) {
    // Instances ("queue/instance") are option sets of one queue, not printers of their own.
    if (dests.get()[i].instance) continue;
    list.names.emplace_back(dests.get()[i].name);
  }
  // The desk's default as CUPS works it out for this user: LPDEST or PRINTER, the user's own
  // default (lpoptions -d), else the server's. The list's flag misses the first when the user
  // has options of their own.
  const rtl::CupsDests fallback(1, cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
  if (fallback.get()) list.defaultName = fallback.get()->name;
  return list;
}

int CupsResolution(const std::string& printer) {
  const rtl::CupsDests named(1, cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr));
  cups_dest_t* dest = named.get();
  if (!dest) return 0;
  int dpi = 0;
  if (const rtl::UniqueDestInfo info{cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)}) {
    ipp_attribute_t* attribute =
        cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info.get(), "printer-resolution");
    if (attribute && ippGetValueTag(attribute) == IPP_TAG_RESOLUTION) {
      ipp_res_t units = IPP_RES_PER_INCH;
      int y = 0;
      const int x = ippGetResolution(attribute, 0, &y, &units);
      dpi = units == IPP_RES_PER_CM ? static_cast<int>(std::lround(x * 2.54)) : x;
    }
  }
  return dpi;
}

int CupsPrint(const std::string& printer, const std::string& title, const std::string& pdf,
              const std::vector<std::pair<std::string, std::string>>& options) {
  rtl::CupsOptions list;
  for (const auto& [name, value] : options) list.Add(name.c_str(), value.c_str());
  int job =
      cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), list.count(), list.get());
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
  return job;
}

std::optional<CustomRange> CupsCustomSizes(const std::string& printer) {
  const rtl::CupsDests named(1, cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr));
  cups_dest_t* dest = named.get();
  if (!dest) return std::nullopt;
  std::optional<CustomRange> range;
  if (const rtl::UniqueDestInfo info{cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)}) {
    // IPP lists the range as two media names, "custom_min_…" and "custom_max_…". Their sizes
    // are read at once: libcups keeps a parsed custom name in one buffer per thread.
    std::optional<std::pair<rtl::Length, rtl::Length>> min, max;
    ipp_attribute_t* media = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info.get(), "media");
    for (int i = 0; media && i < ippGetCount(media); ++i) {
      const char* name = ippGetString(media, i, nullptr);
      const std::string_view text(name ? name : "");
      const bool isMin = text.starts_with("custom_min_"), isMax = text.starts_with("custom_max_");
      if (!isMin && !isMax) continue;
      if (const pwg_media_t* size = pwgMediaForPWG(name)) {
        // PWG sizes are in hundredths of a millimetre.
        (isMin ? min : max) =
            std::pair(rtl::Length::Mm(size->width / 100.0), rtl::Length::Mm(size->length / 100.0));
      }
    }
    if (min && max) range = CustomRange{min->first, min->second, max->first, max->second};
  }
  return range;
}

}  // namespace quenlap::print
