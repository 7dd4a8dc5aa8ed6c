// What a template's script may spend: it comes from the network, and a loop without end must
// not keep a label from printing.
#pragma once

#include <cstddef>

namespace quenlap::report::script {

struct Limits {
  long steps = 1'000'000;  // statements and loop turns per interpreter, all handlers together
  int callDepth = 100;
  // Bytes of text the script's values may make, all handlers together: a text that doubles in a
  // loop would take all memory long before the steps run out.
  std::size_t textBytes = 64 << 20;
  // Elements of arrays and fields of records the script may make, copies included, all
  // handlers together; also the most one array may hold.
  std::size_t elements = 1'000'000;
};

}  // namespace quenlap::report::script
