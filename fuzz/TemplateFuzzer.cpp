// A label template through the job's engine: read, prepared twice with a filled record table,
// drawn into an in-memory PDF and a small PNG.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LabelJob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quenlap::fuzz::LabelJob& job = *new quenlap::fuzz::LabelJob;
  job.Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
