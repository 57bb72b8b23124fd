// The access list over plug-in commands, as the program builds it.
#include "lib/access_list.h"

#include <gtest/gtest.h>

#include <map>

#include "lib/app_context.h"

namespace {

// This is the origin the configuration reports for the page, and every grant check asks from it.
const std::string kOwn = "mentaro://localhost";

}  // namespace

// Each command the page sends must pass for the main window at the page's own origin. The key is
// printed on failure so the message names which command failed.
TEST(AccessList, GrantsWhatThePageCalls) {
  const app::AppContext ctx = app::build_app_context();
  ASSERT_TRUE(ctx.shell.gate);
  for (const char* key :
       {"plugin:store|load", "plugin:store|get", "plugin:store|set", "plugin:store|save",
        "plugin:store|get_store", "plugin:store|list_view", "plugin:store|list_find",
        "plugin:store|list_put", "plugin:store|set_aside", "plugin:resources|close",
        "plugin:process|restart", "plugin:window|destroy", "plugin:event|listen",
        "plugin:event|unlisten", "plugin:updater|check", "plugin:updater|download",
        "plugin:updater|install", "plugin:window|title", "plugin:app|version"}) {
    EXPECT_TRUE(ctx.shell.gate->allows(key, "main", kOwn)) << key;
  }
}

TEST(AccessList, RefusesWhatThePageMustNotDo) {
  const app::AppContext ctx = app::build_app_context();
  // These are commands outside the grant plus near-misses of granted keys (a trailing space, a
  // case change, a missing part, an extra prefix) that pass only if allows matches loosely.
  for (const char* key :
       {"plugin:process|exit", "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message",
        "plugin:dialog|ask", "plugin:dialog|confirm", "plugin:opener|open_url",
        "plugin:opener|open_path", "plugin:opener|reveal_item_in_dir", "plugin:log|log",
        "plugin:window|close", "plugin:window|hide", "plugin:window|show", "plugin:window|minimize",
        "plugin:window|maximize", "plugin:window|set_title", "plugin:window|set_size",
        "plugin:window|set_position", "plugin:window|set_fullscreen",
        "plugin:webview|clear_all_browsing_data", "plugin:webview|create_webview_window",
        // Exact keys only.
        "plugin:store|get ", "plugin:Store|get", "plugin:store|", "plugin:store", "store|get",
        "plugin:core:window|destroy", "secret_get"}) {
    EXPECT_FALSE(ctx.shell.gate->allows(key, "main", kOwn)) << key;
  }
}

// Label and origin must both match exactly. A case change, an empty label, a host with an added
// suffix, or the http origins are each refused, even for granted keys.
TEST(AccessList, OnlyTheMainWindowAtTheOwnOrigin) {
  const app::AppContext ctx = app::build_app_context();
  struct Case {
    const char* label;
    const char* origin;
  } refused[] = {{"other", "mentaro://localhost"},     {"Main", "mentaro://localhost"},
                 {"", "mentaro://localhost"},          {"main", "https://evil.example"},
                 {"main", "mentaro://localhost.evil"}, {"main", "http://localhost:1420"},
                 {"main", "http://127.0.0.1:8000"},    {"main", ""}};
  for (const auto& c : refused) {
    for (const char* key : {"plugin:store|set", "plugin:process|restart", "plugin:window|destroy",
                            "plugin:event|listen"}) {
      EXPECT_FALSE(ctx.shell.gate->allows(key, c.label, c.origin))
          << key << " " << c.label << " " << c.origin;
    }
  }
}

TEST(AccessList, ResolvesToTheFullGrant) {
  // The list is built from the configuration rather than the context. The 116 keys are the sum of
  // the per-module counts below.
  const auto acl = app::AccessList::from_config();
  EXPECT_EQ(acl.keys().size(), 116u);
  std::map<std::string, int> per_module;
  for (const auto& key : acl.keys()) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // The module is the text between "plugin:" (7 characters) and the first '|', so
    // "plugin:store|get" gives "store".
    per_module[key.substr(7, key.find('|') - 7)]++;
  }
  const std::map<std::string, int> expected = {
      {"app", 8},   {"event", 4},   {"image", 5},   {"menu", 22},  {"path", 8},    {"resources", 1},
      {"tray", 12}, {"webview", 4}, {"window", 29}, {"store", 18}, {"updater", 4}, {"process", 1}};
  EXPECT_EQ(per_module, expected);
}
