// The platform floor: a bare GTK window with one WebKitWebView showing a one-line page,
// the same size and placement as the program's window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tavira minimal");
  gtk_window_set_default_size(GTK_WINDOW(window), 1366, 768);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Load before showing, as the program does.
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>Tavira</p>", nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
