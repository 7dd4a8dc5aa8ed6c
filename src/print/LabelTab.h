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
// a person, the tab also draws the first page once into a PDF, when the main loop has nothing else
// to do, and throws it away: the fonts a PDF needs are then ready when Print is pressed.
// `pages` must outlive the tab and not be empty.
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
  GtkWidget* back_ = nullptr;
  GtkWidget* next_ = nullptr;
  std::size_t shown_ = 0;
  guint rehearsal_ = 0;
};

}  // namespace quenlap::print
