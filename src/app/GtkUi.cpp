#include "app/GtkUi.h"

#include <gtk/gtk.h>

#include "rtl/Handles.h"
#include "rtl/Utf8.h"

namespace quenlap::app {

const char* GtkText(const char* text) {
  return g_dgettext("gtk30", text);
}

namespace {

// A selectable label, so support can copy the exact message.
GtkWidget* TextLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(rtl::ShownText(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// A plain dialog rather than GtkMessageDialog: GTK 3 no longer shows a message dialog's icon, and
// a failed label must be recognisable as an error at a glance. GTK shows nothing of a text that
// is not valid UTF-8, so every text goes through rtl::ShownText. The detail goes under the text,
// smaller and dimmer, as a message dialog's secondary text.
void ShowBox(const std::string& caption, const std::string& text, const std::string& detail,
             const char* icon) {
  rtl::UniqueWindow box(gtk_dialog_new_with_buttons(rtl::ShownText(caption).c_str(), nullptr,
                                                    GTK_DIALOG_MODAL, GtkText("_OK"),
                                                    GTK_RESPONSE_OK, nullptr));
  gtk_window_set_resizable(GTK_WINDOW(box.get()), FALSE);
  // No window manager may be running (kiosk sessions): keep the box in front on its own.
  gtk_window_set_keep_above(GTK_WINDOW(box.get()), TRUE);
  gtk_window_set_position(GTK_WINDOW(box.get()), GTK_WIN_POS_CENTER);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(row), 12);
  gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG), FALSE,
                     FALSE, 0);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_box_pack_start(GTK_BOX(column), TextLabel(text), FALSE, FALSE, 0);
  if (!detail.empty()) {
    GtkWidget* second = TextLabel(detail);
    const rtl::UniqueAttrList smaller(pango_attr_list_new());
    pango_attr_list_insert(smaller.get(), pango_attr_scale_new(PANGO_SCALE_SMALL));
    gtk_label_set_attributes(GTK_LABEL(second), smaller.get());
    gtk_style_context_add_class(gtk_widget_get_style_context(second), "dim-label");
    gtk_box_pack_start(GTK_BOX(column), second, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(row), column, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box.get()))), row, TRUE, TRUE,
                     0);
  gtk_widget_show_all(row);
  gtk_dialog_set_default_response(GTK_DIALOG(box.get()), GTK_RESPONSE_OK);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box.get()), GTK_RESPONSE_OK));

  gtk_dialog_run(GTK_DIALOG(box.get()));
  box.reset();
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

void GtkUi::ShowError(const std::string& caption, const std::string& text,
                      const std::string& detail) {
  ShowBox(caption, text, detail, "dialog-error");
}

void GtkUi::ShowMessage(const std::string& caption, const std::string& text,
                        const std::string& detail) {
  ShowBox(caption, text, detail, "dialog-information");
}

std::optional<std::string> GtkUi::AskPassword(const std::string& caption,
                                              const std::string& prompt) {
  rtl::UniqueWindow box(gtk_dialog_new_with_buttons(
      rtl::ShownText(caption).c_str(), nullptr, GTK_DIALOG_MODAL, GtkText("_Cancel"),
      GTK_RESPONSE_CANCEL, GtkText("_OK"), GTK_RESPONSE_OK, nullptr));
  gtk_window_set_keep_above(GTK_WINDOW(box.get()), TRUE);
  gtk_window_set_position(GTK_WINDOW(box.get()), GTK_WIN_POS_CENTER);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(column), 12);
  gtk_box_pack_start(GTK_BOX(column), gtk_label_new(rtl::ShownText(prompt).c_str()), FALSE, FALSE,
                     0);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(column), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box.get()))), column, TRUE,
                     TRUE, 0);
  gtk_widget_show_all(column);
  gtk_dialog_set_default_response(GTK_DIALOG(box.get()), GTK_RESPONSE_OK);
  std::optional<std::string> password;
  if (gtk_dialog_run(GTK_DIALOG(box.get())) == GTK_RESPONSE_OK) {
    password = gtk_entry_get_text(GTK_ENTRY(entry));
  }
  box.reset();
  while (gtk_events_pending()) gtk_main_iteration();
  return password;
}

}  // namespace quenlap::app
