// The page's script dialogs (alert, confirm, prompt; the formula prompt among them) as the
// program's own: titled with its name, buttons in the interface's language, modal to the
// window. The engine's own dialog would show its page address and English buttons.
#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

namespace {

constexpr char kCancelLabel[] = "Hủy";
constexpr char kOkLabel[] = "OK";

struct OpenDialog {
  WebKitScriptDialog* request;  // held until answered
  GtkWidget* entry;             // prompts only
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->request)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->request, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Not answering leaves the prompt cancelled (null in the page).
      if (accepted) {
        webkit_script_dialog_prompt_set_text(open->request,
                                             gtk_entry_get_text(GTK_ENTRY(open->entry)));
      }
      break;
    default:
      break;
  }
  webkit_script_dialog_close(open->request);
  webkit_script_dialog_unref(open->request);
  delete open;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

gboolean GtkApp::on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  // A page about to be left asks in the engine's words; this page never does.
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM || !app->window_) return FALSE;
  // WebDriver answers user prompts only through the engine's own dialog.
  if (app->automation_ && !app->context_.config.own_script_dialogs_under_automation) {
    return FALSE;
  }

  GtkWidget* dialog = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, app->context_.config.product_name.c_str());
  gtk_window_set_transient_for(window, GTK_WINDOW(app->window_));
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), kCancelLabel, GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), kOkLabel, GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 8);
  GtkWidget* message = gtk_label_new(webkit_script_dialog_get_message(request));
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_label_set_selectable(GTK_LABEL(message), TRUE);
  gtk_box_pack_start(GTK_BOX(content), message, FALSE, FALSE, 0);

  auto* open = new OpenDialog{webkit_script_dialog_ref(request), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(request);
    gtk_entry_set_text(GTK_ENTRY(open->entry), initial ? initial : "");
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(open->entry), 40);
    gtk_box_pack_start(GTK_BOX(content), open->entry, FALSE, FALSE, 0);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  gtk_widget_show_all(dialog);
  // The label must not start selected (a selectable label takes the focus otherwise).
  gtk_label_select_region(GTK_LABEL(message), 0, 0);
  if (open->entry) gtk_widget_grab_focus(open->entry);
  return TRUE;
}

}  // namespace shell::gtk
