// The one window and its web view: size and icon, what may load in it, its right-click
// menu, closing it, and a page whose process died.
#include <glib/gstdio.h>

#include <cstdio>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_loop.h"
#include "shell/navigation.h"

namespace shell::gtk {

namespace {

// A second crash within this time shows a message instead of loading the page again.
constexpr std::chrono::seconds kCrashLoopWindow{60};

constexpr char kPageGoneText[] =
    "Trang của Tavira AI vừa dừng đột ngột hai lần liên tiếp nên chưa mở lại được.\n"
    "Hãy đóng cửa sổ này rồi mở lại chương trình.";

// The native side writes no log in normal operation; a dead page is not normal.
void note(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

GdkPixbuf* pixbuf_from_png(std::span<const std::uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

Result<void> GtkApp::create_window() {
  if (context_.config.windows.size() != 1) return Error{"exactly one window is supported"};
  const WindowConfig& wc = context_.config.windows.front();
  const ShellConfig& config = context_.config;
  const std::string& scheme = config.scheme;

  // The engine keeps its own data (cookies, storage, HSTS) and cache apart from the
  // program's, in folders only the user can read.
  for (const std::string& dir : {config.engine_data_dir, config.engine_cache_dir}) {
    if (!dir.empty()) g_mkdir_with_parents(dir.c_str(), 0700);
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory",
      config.engine_data_dir.empty() ? nullptr : config.engine_data_dir.c_str(),
      "base-cache-directory",
      config.engine_cache_dir.empty() ? nullptr : config.engine_cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  assets_ = std::make_unique<AssetServer>(context_.assets, config.content_security_policy);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Secure, so the page gets crypto.subtle; CORS-enabled, for crossorigin module scripts.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this,
                                         nullptr);
  if (automation_) allow_automation();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_channel(content);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content,
      "settings", settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  // Held by us too: the view outlives its place in the window when the page is gone.
  g_object_ref_sink(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
  set_icons();
  gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (wc.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  std::string url = config.origin() + "/" + wc.url;
  webkit_web_view_load_uri(view_, url.c_str());
  gtk_widget_show_all(window_);
  return {};
}

void GtkApp::set_icons() {
  GList* icons = nullptr;
  for (auto png : context_.icons) {
    if (GdkPixbuf* pixbuf = pixbuf_from_png(png)) icons = g_list_append(icons, pixbuf);
  }
  if (!icons) return;
  gtk_window_set_default_icon_list(icons);
  gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
  g_list_free_full(icons, g_object_unref);
}

void GtkApp::destroy() {
  // Any number of destroys may come in one turn of the loop: one step closes the window,
  // and it looks at the window as it is then, never at a pointer taken earlier.
  if (destroy_queued_) return;
  destroy_queued_ = true;
  post_to_main([this] {
    if (window_) gtk_widget_destroy(window_);
  });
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
  app->window_ = nullptr;
  app->page_gone_ = true;
  gtk_main_quit();
}

// A new document listens to nothing yet: a close request must not be held for listeners
// that are gone.
void GtkApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkApp*>(self)->dispatcher_.events().clear();
}

void GtkApp::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  app->dispatcher_.events().clear();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  app->page_crashed();
}

void GtkApp::page_crashed() {
  auto now = std::chrono::steady_clock::now();
  bool again = last_crash_ && now - *last_crash_ < kCrashLoopWindow;
  last_crash_ = now;
  if (again || !window_) {
    note("{\"event\":\"web-process-terminated\",\"action\":\"message\"}");
    show_page_gone();
    return;
  }
  // A blank window helps nobody: the page comes back (unsaved edits in it are lost with its
  // process; what was stored is read again).
  note("{\"event\":\"web-process-terminated\",\"action\":\"reload\"}");
  webkit_web_view_reload(view_);
}

void GtkApp::show_page_gone() {
  if (page_gone_ || !window_) return;
  page_gone_ = true;
  gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  GtkWidget* label = gtk_label_new(kPageGoneText);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_set_margin_start(label, 48);
  gtk_widget_set_margin_end(label, 48);
  gtk_container_add(GTK_CONTAINER(window_), label);
  gtk_widget_show(label);
}

gboolean GtkApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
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

// The engine's menu offers Reload (past the quit guard, losing unsaved work) and the page
// inspector. In editable text only cutting, copying, pasting and selecting all remain;
// elsewhere there is no menu.
gboolean GtkApp::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                 WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  std::vector<WebKitContextMenuItem*> drop;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        break;
      default:
        drop.push_back(item);
    }
  }
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace shell::gtk
