// A connection to the session bus that asks for a program's bus name as another start would,
// for flows that race the program for it:
//   bus_name_holder <name>
// Reads commands from standard input, one a line:
//   request <flags>   RequestName with those flags; answers "request <reply code>"
//   release           ReleaseName; answers "release <reply code>"
//   owners            the owner and the queue, as process ids; answers "owners <pid> …"
// and writes what happens on its own, one a line:
//   owner <pid>|-     the name's owner changed (its process id, or "-" for nobody)
//   activated         a start handed over to it (org.gtk.Application.Activate)
// "ready" once it listens. Ends when its input ends.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/single_instance.h"

namespace {

const char* name = nullptr;
GDBusConnection* bus = nullptr;

GVariant* call_bus(const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) g_error_free(error);
  return reply;
}

std::string pid_of(const char* connection) {
  GVariant* reply = call_bus("GetConnectionUnixProcessID", g_variant_new("(s)", connection));
  if (!reply) return "?";
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return std::to_string(pid);
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* args, gpointer) {
  const char* owner = nullptr;
  g_variant_get(args, "(&s&s&s)", nullptr, nullptr, &owner);
  say(std::string("owner ") + (owner && owner[0] ? pid_of(owner) : "-"));
}

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
             GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "Activate") say("activated");
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

gboolean on_input(GIOChannel* in, GIOCondition, gpointer loop) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(in, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  std::string command = g_strstrip(line);
  g_free(line);
  if (command.starts_with("request ")) {
    auto flags = static_cast<guint32>(std::strtoul(command.c_str() + 8, nullptr, 10));
    GVariant* reply = call_bus("RequestName", g_variant_new("(su)", name, flags));
    guint32 code = 0;
    if (reply) g_variant_get(reply, "(u)", &code);
    if (reply) g_variant_unref(reply);
    say("request " + std::to_string(code));
  } else if (command == "release") {
    GVariant* reply = call_bus("ReleaseName", g_variant_new("(s)", name));
    guint32 code = 0;
    if (reply) g_variant_get(reply, "(u)", &code);
    if (reply) g_variant_unref(reply);
    say("release " + std::to_string(code));
  } else if (command == "owners") {
    std::string out = "owners";
    if (GVariant* reply = call_bus("ListQueuedOwners", g_variant_new("(s)", name))) {
      GVariantIter* owners = nullptr;
      const char* owner = nullptr;
      g_variant_get(reply, "(as)", &owners);
      while (g_variant_iter_next(owners, "&s", &owner)) out += " " + pid_of(owner);
      g_variant_iter_free(owners);
      g_variant_unref(reply);
    }
    say(out);
  }
  return G_SOURCE_CONTINUE;
}

// The object a program's GApplication answers starts on: only what a start calls.
constexpr char kApplication[] =
    "<node><interface name='org.gtk.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform-data' direction='in'/></method>"
    "</interface></node>";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bus_name_holder <name>\n");
    return 2;
  }
  name = argv[1];
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                     "NameOwnerChanged", "/org/freedesktop/DBus", name,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, nullptr, nullptr);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kApplication, nullptr);
  GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, shell::object_path(name).c_str(), node->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, loop);
  // The subscription is in place once the bus has answered a call sent after it.
  if (GVariant* reply = call_bus("GetId", nullptr)) g_variant_unref(reply);
  say("ready");
  g_main_loop_run(loop);
  return 0;
}
