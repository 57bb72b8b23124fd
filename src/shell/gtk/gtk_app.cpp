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
    // No bus, or the name's owner could not be asked (it let go of the name just then):
    // uniqueness falls to the store's lock, and a start it refuses looks for the owner again.
    g_error_free(error);
    g_clear_object(&instance_);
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

namespace {

// How long a start that the store's lock refused waits for the program that holds the data
// folder to take the bus name back.
constexpr int kHandBackMs = 5000;

GVariant* call_bus(GDBusConnection* bus, const char* method, GVariant* args) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, args, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
}

// Waits for a bus name to be owned by another connection than this one.
struct OwnerWait {
  GMainLoop* loop;
  std::string self;
  std::string owner;
};

void on_owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* args, gpointer data) {
  auto* wait = static_cast<OwnerWait*>(data);
  const char* owner = nullptr;
  g_variant_get(args, "(&s&s&s)", nullptr, nullptr, &owner);
  if (owner && owner[0] && wait->self != owner) {
    wait->owner = owner;
    g_main_loop_quit(wait->loop);
  }
}

gboolean on_owner_wait_over(gpointer data) {
  g_main_loop_quit(static_cast<OwnerWait*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool GtkApp::hand_back_instance() {
  std::string name = instance_name(context_.config.identifier, context_.config.data_dir);
  if (!g_application_id_is_valid(name.c_str())) return false;
  // A start whose registration failed has no connection of its own (see claim_instance).
  GDBusConnection* bus =
      instance_ ? G_DBUS_CONNECTION(g_object_ref(g_application_get_dbus_connection(instance_)))
                : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  OwnerWait wait{g_main_loop_new(nullptr, FALSE), g_dbus_connection_get_unique_name(bus), {}};
  // Watched before the release, so that an owner coming right after it is seen.
  guint changes = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", name.c_str(), G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, &wait,
      nullptr);
  if (instance_ && !g_application_get_is_remote(instance_)) {
    if (GVariant* reply = call_bus(bus, "ReleaseName", g_variant_new("(s)", name.c_str()))) {
      g_variant_unref(reply);
    }
  }
  if (GVariant* reply = call_bus(bus, "GetNameOwner", g_variant_new("(s)", name.c_str()))) {
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    if (owner && wait.self != owner) wait.owner = owner;
    g_variant_unref(reply);
  }
  if (wait.owner.empty()) {
    guint timer = g_timeout_add(kHandBackMs, on_owner_wait_over, &wait);
    g_main_loop_run(wait.loop);
    if (!wait.owner.empty()) g_source_remove(timer);
  }
  g_dbus_connection_signal_unsubscribe(bus, changes);
  g_main_loop_unref(wait.loop);
  if (!wait.owner.empty()) {
    // Asked as g_application_activate asks a program that runs already, without waiting
    // for an answer: the owner may be another start that is just handing back in turn.
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_call(bus, name.c_str(), object_path(name).c_str(), "org.gtk.Application",
                           "Activate", g_variant_new("(a{sv})", &platform_data), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(bus);
  return !wait.owner.empty();
}

Result<bool> GtkApp::initialize_plugins() {
  for (auto& p : plugins_) {
    if (auto r = p->initialize(*this); !r) {
      if (r.error().tell_user) {
        // Another program holds the data folder. This start may have taken the bus name
        // while that one had let go of it around a restart that failed: it goes back, and
        // the start hands over as it would have.
        if (hand_back_instance()) return false;
        // Standard error alone is not seen by whoever started the program from the desktop.
        show_refusal(context_.config.product_name, r.error().message);
      }
      return Error{"PluginInitialization(\"" + p->name() + "\", \"" + r.error().message + "\")",
                   r.error().tell_user};
    }
  }
  return true;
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
    if (GVariant* reply = call_bus(bus, "ReleaseName", g_variant_new("(s)", name))) {
      g_variant_unref(reply);
    }
  }
}

void GtkApp::cancel_exit() {
  if (!exit_prepared_) return;
  exit_prepared_ = false;
  // Queued for the name, not refused: a start that took it meanwhile is refused by the
  // store's lock and lets go of it (hand_back_instance), or ends, and the bus then gives it
  // back to this program, which stays the one later starts hand over to.
  GDBusConnection* bus = instance_ ? g_application_get_dbus_connection(instance_) : nullptr;
  const char* name = instance_ ? g_application_get_application_id(instance_) : nullptr;
  if (bus && name && !g_application_get_is_remote(instance_)) {
    if (GVariant* reply = call_bus(bus, "RequestName", g_variant_new("(su)", name, 0u))) {
      g_variant_unref(reply);
    }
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
