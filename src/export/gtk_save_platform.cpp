// The save dialog (GTK's native file chooser) and the default application (GIO). The
// dialog lives on the main thread; the command's task only waits for its answer.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <future>

#include "export/save_and_open.h"

namespace app {

namespace {

using Choice = shell::Result<std::optional<std::filesystem::path>>;

// The program's one window, so the dialog stays in front of it and blocks it. Main thread.
GtkWindow* program_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = windows; l && !found; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL &&
        gtk_widget_get_visible(GTK_WIDGET(w)) && !gtk_window_get_transient_for(w)) {
      found = w;
    }
  }
  g_list_free(windows);
  return found;
}

// Case does not matter for the filter: "BAI1.DOCX" is a Word document too.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    pattern += '[';
    pattern += static_cast<char>(g_ascii_tolower(c));
    pattern += static_cast<char>(g_ascii_toupper(c));
    pattern += ']';
  }
  return pattern;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<std::promise<Choice>*>(data);
  if (response != GTK_RESPONSE_ACCEPT) {
    answer->set_value(Choice(std::optional<std::filesystem::path>()));
  } else if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
    char* path = g_file_get_path(file);
    if (path) {
      answer->set_value(Choice(std::optional<std::filesystem::path>(path)));
    } else {
      char* uri = g_file_get_uri(file);
      answer->set_value(Choice(shell::Error{
          std::string("chỗ lưu không phải một thư mục trên máy: ") + (uri ? uri : "")}));
      g_free(uri);
    }
    g_free(path);
    g_object_unref(file);
  } else {
    answer->set_value(Choice(shell::Error{"hộp thoại lưu không cho biết tên file"}));
  }
  delete answer;
  g_object_unref(dialog);
}

// Main thread.
void show_dialog(const SaveDialogRequest& request, std::promise<Choice>* answer) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), program_window(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  gtk_file_filter_add_pattern(filter, any_case_pattern(request.extension).c_str());
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference

  if (request.start_dir) gtk_file_chooser_set_current_folder(chooser, request.start_dir->c_str());
  if (!request.proposed_name.empty()) {
    gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), answer);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class GtkSavePlatform final : public SavePlatform {
 public:
  explicit GtkSavePlatform(shell::App* app) : app_(app) {}

  Choice choose(const SaveDialogRequest& request) override {
    auto* answer = new std::promise<Choice>();
    std::future<Choice> chosen = answer->get_future();
    app_->post([request, answer] { show_dialog(request, answer); });
    return chosen.get();
  }

  std::optional<std::string> open(const std::filesystem::path& file) override {
    // The path goes to GIO as a file URI, one argument of the handler; no shell.
    GFile* location = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(location);
    g_object_unref(location);
    GError* error = nullptr;
    gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (launched) return std::nullopt;
    std::string text = error ? error->message : "không mở được file";
    if (error) g_error_free(error);
    return text;
  }

 private:
  shell::App* app_;
};

}  // namespace

std::unique_ptr<SavePlatform> make_gtk_save_platform(shell::App* app) {
  return std::make_unique<GtkSavePlatform>(app);
}

}  // namespace app
