#pragma once
// GTK 3 + WebKitGTK 4.1 backend of the shell. Private to the backend.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace shell::gtk {

class GtkApp final : public App {
 public:
  GtkApp(Context context, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler,
         bool automation);
  ~GtkApp() override;

  Result<void> initialize_plugins();
  Result<void> create_window();

  const Context& context() const override { return context_; }
  void emit(const std::string& event, const Json& payload) override;
  void post(std::function<void()> fn) override;
  [[noreturn]] void run(std::function<void(App&, const RunEvent&)> on_event) override;

  // Routes one page call: plug-in commands through the access list, the rest to the
  // page's own command handler. Main thread.
  void dispatch(CommandCall call);

  // Whether the page listens to `event`. Main thread.
  bool has_listener(const std::string& event) const;

  Plugin* plugin(const std::string& name);
  GtkWidget* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  std::string current_origin() const;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                             gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  void handle_core(const std::string& module, const std::string& command, CommandCall& call);

  Context context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  bool automation_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::multimap<std::string, std::uint64_t> listeners_;
  std::uint64_t next_listener_ = 1;
  std::function<void(App&, const RunEvent&)> on_event_;
};

}  // namespace shell::gtk
