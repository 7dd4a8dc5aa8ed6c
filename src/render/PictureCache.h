// Pictures decoded for drawing: each once per page set, and only when its size is sane.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "report/Model.h"
#include "report/ProblemList.h"
#include "rtl/Handles.h"

namespace quenlap::render {

// The number of colour components of an 8-bit baseline, extended or progressive JPEG, when its
// frame header says it is `width` by `height`; 0 otherwise.
int JpegComponents(std::string_view bytes, int width, int height);

class PictureCache {
 public:
  // A picture is refused before it is decoded when a side is longer or it has more pixels than
  // this: a small file can hold a picture that takes gigabytes once decoded.
  static constexpr int kMaxSide = 8000;
  static constexpr double kMaxPixels = 25e6;
  // Pixels decoded for all pictures of a page set together.
  static constexpr double kMaxTotalPixels = 50e6;

  // The picture of `view` as a cairo image; null when it is empty or cannot be shown. Pictures
  // with the same bytes are decoded once.
  cairo_surface_t* Get(const report::View& view);

  // Why pictures were not shown: a template may hold thousands, so they are collapsed as the
  // engine's problems are.
  const report::ProblemList& Problems() const { return problems_; }

 private:
  rtl::UniqueSurface Decode(const report::View& view);

  std::unordered_map<std::string, rtl::UniqueSurface> decoded_;  // by the picture's bytes
  double totalPixels_ = 0;
  report::ProblemList problems_;
};

}  // namespace quenlap::render
