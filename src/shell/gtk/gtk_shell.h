#pragma once
// GTK 3 + WebKitGTK 4.1 backend of the shell. Private to the backend; its parts live in
// gtk_app.cpp (the application and its loop), gtk_window.cpp (the window and its view),
// script_dialog.cpp (the page's alerts and prompts), webkit_scheme.cpp (the page's files),
// message_channel.cpp (the page's calls), automation.cpp (WebDriver), gtk_builder.cpp and
// refusal_window.cpp (a start that is refused).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/dispatcher.h"
#include "shell/shell.h"

namespace shell::gtk {

// Tells why the program cannot start in a small message window, until it is closed or
// kRefusalSeconds have passed. Needs the toolkit initialised on a display. Main thread;
// blocks.
inline constexpr unsigned kRefusalSeconds = 60;
void show_refusal(const std::string& title, const std::string& text);

class GtkApp final : public App, private Dispatcher::WindowCommands {
 public:
  GtkApp(Context context, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler,
         bool automation);
  ~GtkApp() override;

  // One program per data folder: false when another one runs and has been asked to show
  // its window (this one then ends). Where the session bus is missing nothing is known
  // here; the settings store's lock refuses a second program instead.
  bool claim_instance();
  // In the order added. False when the store's lock refused this start and it handed over
  // to the program that holds the data folder (this one then ends).
  Result<bool> initialize_plugins();
  Result<void> create_window();

  const Context& context() const override { return context_; }
  void emit(const std::string& event, const Json& payload) override;
  void post(std::function<void()> fn) override;
  void prepare_exit() override;
  void cancel_exit() override;
  [[noreturn]] void run(std::function<void(App&, const RunEvent&)> on_event) override;

  // Routes one page call (see Dispatcher). Main thread.
  void dispatch(CommandCall call) { dispatcher_.dispatch(std::move(call)); }
  bool has_listener(const std::string& event) const {
    return dispatcher_.events().has_listener(event);
  }

  WebKitWebView* view() const { return view_; }
  std::string current_origin() const;
  // The secret with which the main frame's messages are marked (see message_channel.cpp).
  const std::string& channel_key() const { return channel_key_; }

 private:
  void destroy() override;  // plugin:window|destroy

  // gtk_window.cpp
  void set_icons();
  void page_crashed();
  void show_page_gone();
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  // script_dialog.cpp
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  // webkit_scheme.cpp
  static void on_scheme_request(WebKitURISchemeRequest*, gpointer self);
  // message_channel.cpp
  void install_channel(WebKitUserContentManager* content);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                             gpointer self);
  // Dispatches now, or after the calls still being read ahead of it. Main thread.
  void dispatch_in_order(CommandCall call);
  void dispatch_ready();                             // main thread
  std::string text_arg(const std::string& command);  // any thread
  // automation.cpp
  void allow_automation();
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  // gtk_app.cpp
  static void on_activate(GApplication*, gpointer self);
  // After the store's lock refused this start: lets go of the bus name, which it may have
  // taken while the program holding the data folder had let go of it, and asks whoever owns
  // it next to show its window. False without a session bus, or when nobody takes the name
  // within a few seconds. Main thread; blocks.
  bool hand_back_instance();

  Context context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  Dispatcher dispatcher_;
  bool automation_;
  std::unique_ptr<AssetServer> assets_;
  std::string channel_key_;
  GApplication* instance_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  bool destroy_queued_ = false;
  bool page_gone_ = false;
  bool exit_prepared_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_crash_;
  std::function<void(App&, const RunEvent&)> on_event_;
};

}  // namespace shell::gtk
