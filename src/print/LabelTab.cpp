/*
 * Builds the print dialog's Label tab: a drawing area that shows one prepared page and, when there
 * are several pages, back and next buttons with an "n / m" counter. The constructor connects GTK
 * signals and an idle source to the tab through `this`, so the destructor must cancel both before
 * the tab goes away. Draw paints the page with the shared renderer and picture cache. Rehearse
 * runs once when the main loop is idle and writes the first page into a PDF, using that same
 * cache.
 */
#include "print/LabelTab.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/Texts.h"
#include "render/Renderer.h"
#include "rtl/Handles.h"

namespace quenlap::print {

LabelTab::LabelTab(GtkPrintUnixDialog* dialog, const std::vector<report::PreparedPage>& pages,
                   std::string copyName)
    : pages_(pages), copyName_(std::move(copyName)) {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(column), 12);
  area_ = gtk_drawing_area_new();
  gtk_widget_set_vexpand(area_, TRUE);
  // The unary + turns the captureless lambda into a plain function pointer that G_CALLBACK
  // accepts; returning FALSE lets other draw handlers run as well.
  g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
                     static_cast<LabelTab*>(self)->Draw(w, cr);
                     return FALSE;
                   }),
                   this);
  gtk_box_pack_start(GTK_BOX(column), area_, TRUE, TRUE, 0);
  // With a single page no buttons or counter are made, so back_, next_ and number_ stay null; Turn
  // is reached only from these buttons and the Turn(0) below, which needs number_.
  if (pages.size() > 1) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
    back_ = gtk_button_new_from_icon_name("go-previous", GTK_ICON_SIZE_BUTTON);
    next_ = gtk_button_new_from_icon_name("go-next", GTK_ICON_SIZE_BUTTON);
    number_ = gtk_label_new("");
    g_signal_connect(back_, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<LabelTab*>(self)->Turn(-1);
                     }),
                     this);
    g_signal_connect(next_, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<LabelTab*>(self)->Turn(1);
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(row), back_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), number_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), next_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    // Turn(0) leaves shown_ at 0 and writes the first counter text, e.g. "1 / 3".
    Turn(0);
  }
  gtk_widget_show_all(column);
  gtk_print_unix_dialog_add_custom_tab(dialog, column, gtk_label_new(app::Tr("Label")));
  // First, and open when the dialog shows.
  GtkNotebook* notebook = GTK_NOTEBOOK(gtk_widget_get_parent(column));
  gtk_notebook_reorder_child(notebook, column, 0);
  gtk_notebook_set_current_page(notebook, 0);
  // Low priority runs the rehearsal only when the main loop has nothing else to do. The id is kept
  // so the destructor can cancel the rehearsal if the tab goes first.
  rehearsal_ = g_idle_add_full(G_PRIORITY_LOW, Rehearse, this, nullptr);
}

LabelTab::~LabelTab() {
  // Rehearse clears rehearsal_ itself, so a nonzero id means it has not run yet; removing it keeps
  // it from calling into a destroyed tab.
  if (rehearsal_) g_source_remove(rehearsal_);
  // The hidden dialog outlives the tab until the label is sent.
  for (GtkWidget* widget : {area_, back_, next_}) {
    // Null widgets, such as back_ and next_ for a single page, are skipped. Without this, a later
    // draw or click on the still-living dialog would reach a freed LabelTab.
    if (widget) g_signal_handlers_disconnect_by_data(widget, this);
  }
}

void LabelTab::Turn(int by) {
  // pages_ is never empty, so last is at least 0 and the clamp bounds stay ordered. Example with 3
  // pages: shown_ 2 and by 1 gives clamp(3, 0, 2) = 2, staying on the last page.
  const int last = static_cast<int>(pages_.size()) - 1;
  shown_ = std::clamp(static_cast<int>(shown_) + by, 0, last);
  char text[64];
  g_snprintf(text, sizeof text, "%zu / %zu", shown_ + 1, pages_.size());
  gtk_label_set_text(GTK_LABEL(number_), text);
  gtk_widget_queue_draw(area_);
}

void LabelTab::Draw(GtkWidget* widget, cairo_t* cr) {
  const report::PreparedPage& page = pages_[shown_];
  const double width = page.paperWidth.InUnits(), height = page.paperHeight.InUnits();
  // One pixel is held back on each side for the grey border.
  const double room = gtk_widget_get_allocated_width(widget) - 2;
  const double tall = gtk_widget_get_allocated_height(widget) - 2;
  const double fit = std::min(room / width, tall / height);
  // Example: 300 pixels of room for a page 100 units wide gives fit 3 and scale 3, while a fit of
  // 2.7 becomes 2. A fit of 0.8 stays 0.8.
  const double scale = fit >= 1 ? std::floor(fit) : fit;
  // Rejects zero, negative and NaN scales, e.g. for a widget that has no room yet.
  if (!(scale > 0)) return;
  // Rounded to whole pixels so the page's edges fall on pixel boundaries. Example: room 298, width
  // 100 and scale 2 give (300 - 200) / 2 = 50.
  const double x = std::round((room + 2 - width * scale) / 2);
  const double y = std::round((tall + 2 - height * scale) / 2);
  cairo_save(cr);
  // A grey rectangle one pixel larger all round, with white filled over it, leaves a one-pixel
  // border.
  cairo_rectangle(cr, x - 1, y - 1, width * scale + 2, height * scale + 2);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_fill(cr);
  cairo_rectangle(cr, x, y, width * scale, height * scale);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  render::RenderOptions options;
  // After cairo_scale one unit is `scale` pixels, which the renderer uses to put bars on whole
  // pixels.
  options.pixelsPerUnit = scale;
  options.copyName = copyName_;
  options.pictures = &pictures_;
  render::DrawPage(cr, page, options);
  cairo_restore(cr);
}

gboolean LabelTab::Rehearse(gpointer self) {
  auto& tab = *static_cast<LabelTab*>(self);
  // Cleared first because returning G_SOURCE_REMOVE ends the source, so the destructor must not
  // remove it again.
  tab.rehearsal_ = 0;
  const report::PreparedPage& page = tab.pages_.front();
  // The index is ignored: every request gets the first page at its own paper size.
  auto sheet = [&](std::size_t) {
    render::DocumentPage sheet;
    sheet.page = &page;
    sheet.width = page.paperWidth;
    sheet.height = page.paperHeight;
    sheet.options.copyName = tab.copyName_;
    sheet.options.pictures = &tab.pictures_;  // decoded already for the screen
    return std::optional(sheet);
  };
  render::WritePdfDocument(1, sheet);
  return G_SOURCE_REMOVE;
}

}  // namespace quenlap::print
