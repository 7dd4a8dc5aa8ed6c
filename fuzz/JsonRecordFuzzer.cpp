// The label record: parsed, every member the job reads read as text, the study date converted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "UnitMain.h"
#include "json/Record.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = quenlap::json::Record::ParseString(text);
  static const char* const kMembers[] = {
      "pat_firstname", "pat_lastname", "age",      "study_date", "usr_firstname",
      "usr_lastname",  "proc_desc",    "rep_euid", "pat_iuid",   "rep_modality",
  };
  for (const char* name : kMembers) {
    try {
      const std::string value = record.GetAsString(name);
      if (std::string_view(name) == "study_date") (void)quenlap::StudyDateToDate(value);
    } catch (const quenlap::json::RecordError&) {
      // A missing member or no object: the job's message.
    } catch (const quenlap::rtl::EConvertError&) {
      // A bad date: the job's message.
    }
  }
  try {
    (void)quenlap::StudyDateToDate(text);
  } catch (const quenlap::rtl::EConvertError&) {
  }
  return 0;
}
