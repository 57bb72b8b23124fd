// Assembling the GTK application: plug-ins, the command handler, the setup step.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/gtk/gtk_shell.h"
#include "shell/painting_mode.h"
#include "shell/script_warmup.h"

namespace shell {

const char* const kShellName = "webkitgtk";

namespace gtk {

namespace {

class GtkBuilder final : public Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin) override {
    plugins_.push_back(std::move(plugin));
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler) override {
    handler_ = std::move(handler);
    return *this;
  }
  Builder& setup(std::function<Result<void>(App&)> step) override {
    setup_ = std::move(step);
    return *this;
  }

  Result<std::unique_ptr<App>> build(Context context) override {
    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) return Error{"Gtk(\"cannot open display\")"};
    g_set_prgname(context.config.identifier.c_str());
    g_set_application_name(context.config.product_name.c_str());
    bool automation = automation_requested();
    auto app = std::make_unique<GtkApp>(std::move(context), std::move(plugins_),
                                        std::move(handler_), automation);
    if (!app->claim_instance()) {
      // Handed over to the program already running on this data folder.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    auto initialized = app->initialize_plugins();
    if (!initialized) return initialized.error();
    if (!initialized.value()) {
      // Handed over to the program that holds the data folder.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    if (auto r = app->create_window(); !r) return r.error();
    if (setup_) {
      if (auto r = setup_(*app); !r) return Error{"Setup(\"" + r.error().message + "\")"};
    }
    return std::unique_ptr<App>(std::move(app));
  }

 private:
  // WebKit's WebDriver starts the program with --automation; only then is the window
  // open to an automation session.
  static bool automation_requested() {
    gchar* cmdline = nullptr;
    gsize length = 0;
    if (!g_file_get_contents("/proc/self/cmdline", &cmdline, &length, nullptr)) return false;
    bool found = false;
    for (gsize i = 0; i < length; i += std::strlen(cmdline + i) + 1) {
      if (std::strcmp(cmdline + i, "--automation") == 0) found = true;
    }
    g_free(cmdline);
    return found;
  }

  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  std::function<Result<void>(App&)> setup_;
};

}  // namespace

}  // namespace gtk

std::unique_ptr<Builder> Builder::create() {
  // First of all, before the toolkit and any thread: the engine's processes are started
  // with this environment.
  choose_painting_mode();
  choose_script_warmup();
  return std::make_unique<gtk::GtkBuilder>();
}

}  // namespace shell
