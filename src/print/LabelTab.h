// The print dialog's first tab: the prepared label itself, so the person sees whose label it is
// before printing.
#pragma once

#include <gtk/gtkunixprint.h>

#include <string>
#include <vector>

#include "render/PictureCache.h"
#include "report/PreparedPage.h"

namespace quenlap::print {

// Drawn by the same renderer at the screen's resolution, page by page. While the dialog waits for
// a person, the tab also draws the first page once for a printer, when the main loop has nothing
// else to do, and throws it away: the fonts, shapes and pictures a PDF needs are then ready when
// Print is pressed.
class LabelTab {
 public:
  LabelTab(GtkPrintUnixDialog* dialog, const std::vector<report::PreparedPage>& pages,
           std::string copyName);
  ~LabelTab();
  LabelTab(const LabelTab&) = delete;
  LabelTab& operator=(const LabelTab&) = delete;

 private:
  void Turn(int by);
  // The page on white paper with a thin border, centred, as large as fits: whole pixels a unit
  // (96 dpi times a whole number) so that bars stay sharp, smaller only for a page too large.
  void Draw(GtkWidget* widget, cairo_t* cr);
  static gboolean Rehearse(gpointer self);

  const std::vector<report::PreparedPage>& pages_;
  std::string copyName_;
  render::PictureCache pictures_;
  GtkWidget* area_ = nullptr;
  GtkWidget* number_ = nullptr;
  std::size_t shown_ = 0;
  guint rehearsal_ = 0;
};

}  // namespace quenlap::print
