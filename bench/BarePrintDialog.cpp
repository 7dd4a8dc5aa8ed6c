// The yardstick for the label job's start-up: a GTK program that does nothing but open the same
// print dialog.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* dialog = gtk_print_unix_dialog_new("Print label", nullptr);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return 0;
}
