// The launch link: any web page can fire one, so any bytes may arrive.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "UnitMain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  const quenlap::LaunchLink values = quenlap::ReadLaunchLink(link);
  // The values go on into request addresses and the table: they must be whole texts.
  volatile std::size_t total = values.ServerHost.size() + values.ServerPort.size() +
                               values.TemplateDocument.size() + values.LabelId.size() +
                               values.userid.size() + values.CopiesText.size();
  (void)total;
  return 0;
}
