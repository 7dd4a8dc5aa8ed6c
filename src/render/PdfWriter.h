// A PDF writer of our own for label documents: the page's drawing goes straight into PDF
// operators, text as the desk's own fonts (subsets made once per process), pictures as they are.
// What it does not write (gradients, hatches, a glyph no font has) makes the document incomplete,
// and cairo then draws it instead.
#pragma once

#include <memory>
#include <string>

#include "render/Canvas.h"

namespace quenlap::render {

class PdfDocument {
 public:
  PdfDocument();
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // A new page `width` by `height` points; its canvas's user space is points from the page's
  // top-left corner, y down, and stays valid until the next page or the end.
  Canvas& StartPage(double width, double height);
  // Whether all that was drawn so far could be written.
  bool Complete() const;
  // The file's bytes.
  std::string Finish();

  class Writer;

 private:
  std::unique_ptr<Writer> writer_;
};

}  // namespace quenlap::render
