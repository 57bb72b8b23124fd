#pragma once
// The desktop shell's platform-free surface: a builder that takes plug-ins, a handler
// for the page's own commands and a setup step, and builds the application (one window
// serving the embedded page) from the application context. Backends (GTK here) live in
// their own folders and keep their platform types out of these headers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/result.h"

namespace shell {

using Json = nlohmann::json;
// For answers whose members the page receives in a fixed order.
using OrderedJson = nlohmann::ordered_json;

struct WindowConfig {
  std::string label;
  std::string url;  // relative to the application's origin
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool zoom_hotkeys = false;
};

// What the shell needs from the configuration record.
struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string scheme;  // the application's own URI scheme, e.g. "mentaro"
  std::string host;    // its host, e.g. "localhost"
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  // The program's own data folder (the settings store's): one running program per folder.
  std::string data_dir;
  // The web engine's folders, apart from the program's own data.
  std::string engine_data_dir;
  std::string engine_cache_dir;
  // The page's script dialogs are the program's own, but WebDriver's user-prompt commands
  // reach only the engine's dialog: under automation that one shows, unless a test asks
  // for the program's own (test builds only).
  bool own_script_dialogs_under_automation = false;

  std::string origin() const { return scheme + "://" + host; }
};

// Decides whether the page may call a "plugin:" command (the access list).
class CommandGate {
 public:
  virtual ~CommandGate() = default;
  virtual bool allows(const std::string& command, const std::string& window_label,
                      const std::string& origin) const = 0;
};

// Everything the shell is built from; assembled once on the context thread.
struct Context {
  ShellConfig config;
  PageAssets assets;
  std::shared_ptr<const CommandGate> gate;  // null: every plug-in command is refused
  // The application icon as PNG images of several sizes; the window's icon.
  std::vector<std::span<const std::uint8_t>> icons;
};

// One-shot answer to one page call. Exactly one of resolve/reject takes effect; later
// calls, and calls after the window is gone, do nothing. Any thread.
class Responder {
 public:
  struct Sink {
    virtual ~Sink() = default;
    virtual void send(bool ok, Json payload) = 0;  // any thread
    // A success whose object members keep their order. Any thread.
    virtual void send_ordered(OrderedJson payload) {
      send(true, Json::parse(payload.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    // A success given as JSON text that is valid and within the reply depth. Any thread.
    virtual void send_text(std::string json_text) { send(true, Json::parse(json_text)); }
  };

  explicit Responder(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
  Responder(Responder&&) = default;
  Responder& operator=(Responder&&) = default;
  ~Responder();

  void resolve(Json value);
  void resolve_ordered(OrderedJson value);
  // The answer as JSON text, passed on as it is: the caller vouches that it is valid JSON
  // nested no deeper than kMaxReplyDepth (a large stored value is not parsed to be sent).
  void resolve_text(std::string json_text);
  void reject(std::string text);
  bool answered() const { return !sink_; }

 private:
  std::shared_ptr<Sink> sink_;
};

class App;

// One call from the page: a command name, its JSON arguments and where it came from.
struct CommandCall {
  std::string name;
  Json args;
  std::string window_label;
  std::string origin;
  Responder responder;
  App* app = nullptr;  // the application handle; valid on the main thread
  // Arguments kept as their JSON text instead of in `args` (see Plugin::text_arg): checked
  // like the rest of the message, never parsed into a tree.
  std::map<std::string, std::string> text_args;
};

// The page's own commands: true when taken (an answer will follow), false to let the
// shell refuse the name. Main thread.
using CommandHandler = std::function<bool(CommandCall&)>;

// A shell plug-in: owns the "plugin:<name>|…" commands. Main thread.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  virtual Result<void> initialize(App&) { return {}; }
  // `command` is the part after "|". Must answer through `call.responder` (now or later).
  // An exception leaving it becomes the call's failure text.
  virtual void handle(const std::string& command, CommandCall& call) = 0;
  // The argument of `command` that the channel may hand over as JSON text in
  // CommandCall::text_args rather than in `args` (a large value the plug-in only stores).
  // Empty for none. Any thread.
  virtual std::string text_arg(const std::string& /*command*/) const { return {}; }
  // The program is about to end (its window is gone, or it restarts): finish what must not
  // be lost. Called once for each exit prepared (again after a restart that failed), in
  // the order the plug-ins were added. Main thread; may block briefly.
  virtual void on_exit() {}
};

enum class RunEventKind { ExitRequested, Exit };
struct RunEvent {
  RunEventKind kind;
  std::optional<int> code;
};

class App {
 public:
  virtual ~App() = default;
  virtual const Context& context() const = 0;
  // Sends an event to the page's listeners of `event`. Main thread.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  // Runs `fn` on the main thread (the one way back from worker threads). Any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Before the process ends other than through run() (a restart): runs every plug-in's
  // on_exit once and lets go of what a new instance needs. Main thread.
  virtual void prepare_exit() {}
  // The process did not end after all (the restart failed): takes back what prepare_exit
  // let go, so a later start still hands over to this program, and a later exit prepares
  // again. Main thread.
  virtual void cancel_exit() {}
  // Runs the window event loop until the last window is gone, then ends the process.
  [[noreturn]] virtual void run(std::function<void(App&, const RunEvent&)> on_event) = 0;
};

class Builder {
 public:
  // Also prepares the process for the platform's web engine (its environment), so call it
  // first, before any other thread starts. Main thread.
  static std::unique_ptr<Builder> create();
  virtual ~Builder() = default;

  virtual Builder& plugin(std::unique_ptr<Plugin> plugin) = 0;
  virtual Builder& invoke_handler(CommandHandler handler) = 0;
  virtual Builder& setup(std::function<Result<void>(App&)> step) = 0;
  // Creates the window of the configuration and serves the page. Main thread.
  virtual Result<std::unique_ptr<App>> build(Context context) = 0;
};

// The shell's name, for start-up's failure text.
extern const char* const kShellName;

}  // namespace shell
