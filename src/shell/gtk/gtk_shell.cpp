/*
 * Runs the page in one WebKitGTK window and connects it to the shell. create_window registers the
 * app's URI scheme, which is served from context_.assets, a script message handler that carries
 * page calls, and the window and view signals. on_message checks each message and hands a
 * CommandCall to dispatch. dispatch sends "plugin:" names through the gate to the core event and
 * window commands or to a plug-in, and gives every other name to handler_. listeners_ is filled by
 * listen, read by on_delete to hold a close request, and emptied on each load commit and
 * web-process death. ScriptReply carries each answer back on the main thread.
 */
#include "shell/gtk/gtk_shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/gtk/main_loop.h"
#include "shell/navigation.h"
#include "shell/page_json.h"

namespace shell {

const char* const kShellName = "webkitgtk";

namespace gtk {

namespace {

// The largest command message accepted from the page.
constexpr std::size_t kMaxMessageBytes = 64u * 1024u * 1024u;

// Replies to one page call. Built on the main thread; `send` may come from any thread
// and always finishes on the main thread. A reply after the view is gone is dropped.
class ScriptReply final : public Responder::Sink {
 public:
  // The reference taken here is given up by whichever send path clears reply_, or by the
  // destructor if no answer was sent.
  explicit ScriptReply(WebKitScriptMessageReply* reply)
      : reply_(webkit_script_message_reply_ref(reply)) {}
  // The last holder may release this on any thread, so the unref is posted to the main thread.
  ~ScriptReply() override {
    if (reply_) {
      auto* r = reply_;
      post_to_main([r] { webkit_script_message_reply_unref(r); });
    }
  }

  // A success is serialized on the caller's thread; the replace handler turns invalid UTF-8 into
  // U+FFFD instead of throwing.
  void send(bool ok, Json payload) override {
    if (ok) {
      send_text(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
      return;
    }
    // reply_ is cleared before posting, so the destructor does not drop the reference a second
    // time.
    auto* r = reply_;
    reply_ = nullptr;
    post_to_main([r, payload = std::move(payload)] {
      // A string payload becomes the error message as it is: reject("busy") shows busy, not "busy"
      // with quotes. Any other payload is sent as its JSON text.
      std::string text = payload.is_string() ? payload.get<std::string>() : payload.dump();
      webkit_script_message_reply_return_error_message(r, text.c_str());
      webkit_script_message_reply_unref(r);
    });
  }

  // OrderedJson keeps its keys in insertion order in the text the page receives.
  void send_ordered(OrderedJson payload) override {
    send_text(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

 private:
  // A success, as the JSON text the page's value is made from.
  void send_text(std::string text) {
    auto* r = reply_;
    reply_ = nullptr;
    post_to_main([r, text = std::move(text)] {
      // The lambda only runs on the main thread, so this one context is created once there and
      // reused to turn each reply's text into a JS value.
      static JSCContext* js = jsc_context_new();
      JSCValue* value = jsc_value_new_from_json(js, text.c_str());
      webkit_script_message_reply_return_value(r, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(r);
    });
  }

  WebKitScriptMessageReply* reply_;
};

}  // namespace

// handler_ may be empty; dispatch then answers every non-plugin name as not found.
GtkApp::GtkApp(Context context, std::vector<std::unique_ptr<Plugin>> plugins,
               CommandHandler handler, bool automation)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      automation_(automation) {}

GtkApp::~GtkApp() = default;

Result<void> GtkApp::create_window() {
  // Exactly one window: on_message and the automation session rely on windows.front() and on view_
  // being the only view.
  if (context_.config.windows.size() != 1) return Error{"exactly one window is supported"};
  const WindowConfig& wc = context_.config.windows.front();
  const std::string& scheme = context_.config.scheme;

  // The scheme is marked and registered on the context before the first load at the end of this
  // method.
  web_context_ = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Secure, so the page gets crypto.subtle; CORS-enabled, for crossorigin module scripts.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this,
                                         nullptr);
  // Only a start with --automation (see automation_requested) lets a WebDriver session attach.
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The signal detail must match the handler name registered just below; messages posted under
  // another name are not delivered here.
  g_signal_connect(content, "script-message-with-reply-received::mentaro", G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "mentaro",
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
  // Pop-up windows are refused here, and new-window actions in on_decide_policy as well; the page
  // inspector is off.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  // The view holds its own references to the content manager and the settings, so the local ones
  // are dropped right after.
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content,
      "settings", settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
  // Zero-initialized; only the minimum size is applied because of the GDK_HINT_MIN_SIZE mask.
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (wc.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // on_delete can hold a close request; "destroy" follows only once the window really goes.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  // A wc.url of "index.html" loads "<origin>/index.html" through on_scheme_request.
  std::string url = context_.config.origin() + "/" + wc.url;
  webkit_web_view_load_uri(view_, url.c_str());
  gtk_widget_show_all(window_);
  return {};
}

// The first failure stops the loop, so later plug-ins are never initialized; the error reads, for
// example, PluginInitialization("store", "locked").
Result<void> GtkApp::initialize_plugins() {
  for (auto& p : plugins_) {
    if (auto r = p->initialize(*this); !r) {
      return Error{"PluginInitialization(\"" + p->name() + "\", \"" + r.error().message + "\")"};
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

// The script calls the page's hook only if it is defined, so an event sent before the page
// installs it is dropped without a script error.
void GtkApp::emit(const std::string& event, const Json& payload) {
  if (!view_) return;
  std::string script = "window.__MENTARO_EVENT__ && window.__MENTARO_EVENT__(" +
                       Json(event).dump() + "," +
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

bool GtkApp::has_listener(const std::string& event) const { return listeners_.contains(event); }

// A linear search; if two plug-ins share a name, the first one added wins.
Plugin* GtkApp::plugin(const std::string& name) {
  for (auto& p : plugins_) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

// call.app is set before any handler runs.
void GtkApp::dispatch(CommandCall call) {
  call.app = this;
  if (call.name.starts_with("plugin:")) {
    // Without a gate, every "plugin:" call is refused.
    bool allowed =
        context_.gate && context_.gate->allows(call.name, call.window_label, call.origin);
    auto bar = call.name.find('|');
    if (!allowed || bar == std::string::npos) {
      call.responder.reject("Command " + call.name + " not allowed by ACL");
      return;
    }
    // 7 is the length of "plugin:". "plugin:store|get" gives module "store" and command "get"; a
    // name without '|' is refused above, even when the gate allows it.
    std::string module = call.name.substr(7, bar - 7);
    std::string command = call.name.substr(bar + 1);
    // The core modules come first, so a plug-in named "event" or "window" is never reached.
    if (module == "event" || module == "window") {
      handle_core(module, command, call);
    } else if (Plugin* p = plugin(module)) {
      p->handle(command, call);
    } else {
      call.responder.reject("Command " + call.name + " not found");
    }
    return;
  }
  // A handler that returns false but has already answered keeps its answer; otherwise the call
  // gets "not found".
  if (!handler_ || !handler_(call)) {
    if (!call.responder.answered()) call.responder.reject("Command " + call.name + " not found");
  }
}

void GtkApp::handle_core(const std::string& module, const std::string& command, CommandCall& call) {
  const Json& args = call.args;
  if (module == "event" && command == "listen") {
    if (!args.contains("event") || !args["event"].is_string()) {
      call.responder.reject("command listen missing required key event");
      return;
    }
    std::uint64_t id = next_listener_++;
    listeners_.emplace(args["event"].get<std::string>(), id);
    call.responder.resolve(id);
  } else if (module == "event" && command == "unlisten") {
    // The event name is not read: every entry with this id is removed, whatever its name. A
    // missing or ill-typed id still answers null.
    if (args.contains("eventId") && args["eventId"].is_number_unsigned()) {
      auto id = args["eventId"].get<std::uint64_t>();
      std::erase_if(listeners_, [id](const auto& kv) { return kv.second == id; });
    }
    call.responder.resolve(nullptr);
  } else if (module == "window" && command == "destroy") {
    // The answer is given first and the destroy is posted, so the window goes later on the main
    // loop, after this handler has returned.
    call.responder.resolve(nullptr);
    GtkWidget* w = window_;
    post_to_main([w] {
      if (GTK_IS_WIDGET(w)) gtk_widget_destroy(w);
    });
  } else {
    call.responder.reject("Command " + call.name + " not found");
  }
}

gboolean GtkApp::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  // The page holds the close request when it listens for it; otherwise the window closes.
  if (app->has_listener("window-close-requested")) {
    app->emit("window-close-requested", Json::object());
    return TRUE;
  }
  return FALSE;
}

void GtkApp::on_destroy(GtkWidget*, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  // Cleared so that emit, current_origin and the automation session see no view once GTK has
  // destroyed it; gtk_main_quit then returns run from its loop.
  app->window_ = nullptr;
  app->view_ = nullptr;
  gtk_main_quit();
}

// A new document, or a page whose process died, listens to nothing yet: a close request
// must not be held for listeners that are gone.
void GtkApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Committed means the new document has replaced the old one, so the old document's listeners are
  // gone.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkApp*>(self)->listeners_.clear();
}

void GtkApp::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                       gpointer self) {
  static_cast<GtkApp*>(self)->listeners_.clear();
}

gboolean GtkApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  // New-window actions are always ignored. Navigation away from the app's origin is ignored too,
  // and every other decision keeps WebKit's default (FALSE).
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // no second window, no external page
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || !is_own_origin(uri, app->context_.config.origin())) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin = app->context_.config.origin();
  // Requests for any other origin, and paths with no asset, end with a G_IO_ERROR_NOT_FOUND error
  // instead of a response.
  if (!uri || !is_own_origin(uri, origin)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown origin");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto served = serve_asset(app->context_.assets, uri_path(uri, origin),
                            app->context_.config.content_security_policy);
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = served->body.size();
  // At least one byte is allocated, so an empty asset still gets a real buffer. The GBytes takes
  // ownership of it with the length 0, and the stream keeps its own reference to the bytes.
  gpointer data = g_malloc(size ? size : 1);
  if (size) std::memcpy(data, served->body.data(), size);
  GBytes* bytes = g_bytes_new_take(data, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  // The header list replaces what set_content_type gave, so it carries the type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, served->content_type.c_str(), nullptr);
  if (served->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                served->content_security_policy->c_str());
  }
  // The browser then uses the declared type only and does not guess one from the content.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean GtkApp::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  // The responder is made first, so every early return below still answers the page.
  Responder responder(std::make_shared<ScriptReply>(reply));

  // Only JS objects are turned into JSON text; a plain string or number is refused here.
  char* text = jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : nullptr;
  if (!text) {
    responder.reject("invalid command message: not an object");
    return TRUE;
  }
  std::size_t length = std::strlen(text);
  std::optional<Json> parsed;
  // Text over the limit is never parsed. It is freed before the size check so that every path
  // releases it.
  if (length <= kMaxMessageBytes) parsed = parse_page_json(std::string_view(text, length));
  g_free(text);
  if (length > kMaxMessageBytes) {
    responder.reject("invalid command message: larger than 64 MiB");
    return TRUE;
  }
  if (!parsed) {
    responder.reject("invalid command message: not valid JSON");
    return TRUE;
  }
  Json& message = *parsed;
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    responder.reject("invalid command message: no command name");
    return TRUE;
  }
  // Missing or null args become {}; an array or a scalar is refused.
  Json args = message.contains("args") ? message["args"] : Json::object();
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) {
    responder.reject("invalid command message: arguments are not an object");
    return TRUE;
  }
  // front() exists because create_window refuses any window count other than one.
  const WindowConfig& wc = app->context_.config.windows.front();
  // The origin is read when the message arrives, so a call is judged against the document that
  // sent it.
  app->dispatch(CommandCall{message["cmd"].get<std::string>(), std::move(args), wc.label,
                            app->current_origin(), std::move(responder), app});
  return TRUE;
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                   gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context_.config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkApp::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  // The automation session drives the one window the program already has.
  return static_cast<GtkApp*>(self)->view_;
}

void GtkApp::run(std::function<void(App&, const RunEvent&)> on_event) {
  on_event_ = std::move(on_event);
  // Blocks until on_destroy quits the loop. ExitRequested and Exit are then sent in that order.
  gtk_main();
  // The last window is gone: the exit goes ahead (it is never vetoed).
  if (on_event_) {
    on_event_(*this, RunEvent{RunEventKind::ExitRequested, std::nullopt});
    on_event_(*this, RunEvent{RunEventKind::Exit, std::nullopt});
  }
  // _Exit skips atexit handlers and static destructors, so buffered output is flushed first.
  std::fflush(nullptr);
  std::_Exit(0);
}

namespace {

// Collects plug-ins, the handler and the setup step. build passes them to GtkApp and runs plug-in
// initialization, window creation and setup in that order; the first failure ends the build.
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
    // GTK is given no arguments, so it parses none of the program's options.
    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) return Error{"Gtk(\"cannot open display\")"};
    g_set_prgname(context.config.identifier.c_str());
    g_set_application_name(context.config.product_name.c_str());
    bool automation = automation_requested();
    auto app = std::make_unique<GtkApp>(std::move(context), std::move(plugins_),
                                        std::move(handler_), automation);
    // Plug-ins are initialized before the window exists, so a failure leaves no window open; setup
    // runs only after the window is created.
    if (auto r = app->initialize_plugins(); !r) return r.error();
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
    // The file holds the arguments separated by NUL bytes, argv[0] included. For
    // "app\0--automation\0", i takes 0 ("app") and then 4 ("--automation"). Only an exact match
    // counts, so "--automation=1" does not.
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

std::unique_ptr<Builder> Builder::create() { return std::make_unique<gtk::GtkBuilder>(); }

}  // namespace shell
