// The application: its plug-ins, its place as the one program of its data folder, events
// to the page and the window event loop.
#include <cstdio>
#include <cstdlib>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_loop.h"
#include "shell/json_limits.h"
#include "shell/navigation.h"
#include "shell/single_instance.h"

namespace shell::gtk {

GtkApp::GtkApp(Context context, std::vector<std::unique_ptr<Plugin>> plugins,
               CommandHandler handler, bool automation)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      dispatcher_(context_.gate, plugins_, std::move(handler), *this),
      automation_(automation) {}

GtkApp::~GtkApp() = default;

bool GtkApp::claim_instance() {
  std::string name = instance_name(context_.config.identifier, context_.config.data_dir);
  if (!g_application_id_is_valid(name.c_str())) return true;
  instance_ = g_application_new(name.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(instance_, "activate", G_CALLBACK(on_activate), this);
  GError* error = nullptr;
  if (!g_application_register(instance_, nullptr, &error)) {
    // The bus refused the name: uniqueness falls to the store's lock.
    g_error_free(error);
    return true;
  }
  if (!g_application_get_is_remote(instance_)) return true;
  // Another program holds the folder: it shows its window, this one ends.
  g_application_activate(instance_);
  if (GDBusConnection* bus = g_application_get_dbus_connection(instance_)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return false;
}

void GtkApp::on_activate(GApplication*, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  if (app->window_) gtk_window_present(GTK_WINDOW(app->window_));
}

Result<void> GtkApp::initialize_plugins() {
  for (auto& p : plugins_) {
    if (auto r = p->initialize(*this); !r) {
      // Standard error alone is not seen by whoever started the program from the desktop.
      if (r.error().tell_user) show_refusal(context_.config.product_name, r.error().message);
      return Error{"PluginInitialization(\"" + p->name() + "\", \"" + r.error().message + "\")",
                   r.error().tell_user};
    }
  }
  return {};
}

std::string GtkApp::current_origin() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!uri) return {};
  std::string_view u(uri);
  if (is_own_origin(u, context_.config.origin())) return context_.config.origin();
  auto scheme_end = u.find("://");
  if (scheme_end == std::string_view::npos) return std::string(u);
  auto path = u.find_first_of("/?#", scheme_end + 3);
  return std::string(u.substr(0, path));
}

void GtkApp::post(std::function<void()> fn) { post_to_main(std::move(fn)); }

void GtkApp::emit(const std::string& event, const Json& payload) {
  if (!view_ || page_gone_ || !json_within_depth(payload, kMaxReplyDepth)) return;
  std::string script = "window.__MENTARO_EVENT__ && window.__MENTARO_EVENT__(" +
                       Json(event).dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void GtkApp::prepare_exit() {
  if (exit_prepared_) return;
  exit_prepared_ = true;
  for (auto& p : plugins_) {
    try {
      p->on_exit();
    } catch (...) {
      // One plug-in's failure must not keep the others from finishing.
    }
  }
  // A restarted program registers the same name at once; the bus must have let go of it.
  GDBusConnection* bus = instance_ ? g_application_get_dbus_connection(instance_) : nullptr;
  const char* name = instance_ ? g_application_get_application_id(instance_) : nullptr;
  if (bus && name && !g_application_get_is_remote(instance_)) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
}

void GtkApp::cancel_exit() {
  if (!exit_prepared_) return;
  exit_prepared_ = false;
  // The name as g_application_register asked for it. Should another start have taken it
  // meanwhile, that one runs and the store's lock refuses it.
  GDBusConnection* bus = instance_ ? g_application_get_dbus_connection(instance_) : nullptr;
  const char* name = instance_ ? g_application_get_application_id(instance_) : nullptr;
  if (bus && name && !g_application_get_is_remote(instance_)) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
}

void GtkApp::run(std::function<void(App&, const RunEvent&)> on_event) {
  on_event_ = std::move(on_event);
  gtk_main();
  // The last window is gone: the exit goes ahead (it is never vetoed), after what the
  // plug-ins still have to finish.
  if (on_event_) on_event_(*this, RunEvent{RunEventKind::ExitRequested, std::nullopt});
  prepare_exit();
  if (on_event_) on_event_(*this, RunEvent{RunEventKind::Exit, std::nullopt});
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace shell::gtk
