// A start that is refused says why in a window of its own: a program started from the
// desktop has nobody reading its standard error.
#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

namespace {

constexpr char kCloseLabel[] = "Đóng";

gboolean close_by_itself(gpointer dialog) {
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  return G_SOURCE_REMOVE;
}

}  // namespace

void show_refusal(const std::string& title, const std::string& text) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), kCloseLabel, GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  guint timer = g_timeout_add_seconds(kRefusalSeconds, close_by_itself, dialog);
  gtk_dialog_run(GTK_DIALOG(dialog));
  // The timer may have fired already; removing a spent source only warns, so look first.
  if (GSource* source = g_main_context_find_source_by_id(nullptr, timer)) {
    if (!g_source_is_destroyed(source)) g_source_remove(timer);
  }
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace shell::gtk
