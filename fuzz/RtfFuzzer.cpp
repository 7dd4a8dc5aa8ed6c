// Rich text as a template or a data field may hold it: any bytes read as RTF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "report/Rtf.h"
#include "rtl/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const quenlap::report::RichParagraph& p : quenlap::report::ReadRtf(bytes)) {
    // Every paragraph has a run for its height, and all text is UTF-8 for pango.
    if (p.runs.empty()) std::abort();
    for (const quenlap::report::RichRun& run : p.runs) {
      if (!quenlap::rtl::IsValidUtf8(run.text) || !quenlap::rtl::IsValidUtf8(run.fontName)) {
        std::abort();
      }
    }
  }
  return 0;
}
