// The two built-in label layouts, in the engine's template format, built into the program.
#pragma once

#include <string_view>

namespace quenlap::layouts {

// 50.8 by 25.4 mm: heading, name, record number, date; its page script sets the copy names.
// The printing report holds it until a template is loaded.
std::string_view SmallLayout();
// 105 by 105 mm with the logo, the procedure, the case barcode and the physician.
std::string_view LargeLayout();

}  // namespace quenlap::layouts
