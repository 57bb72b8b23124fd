// The shell's platform-free parts: the dispatch point and its refusals, the event registry,
// the limits on what crosses into the program, and the entry document kept decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "call_capture.h"
#include "lib/app_context.h"
#include "shell/dispatcher.h"
#include "shell/json_limits.h"
#include "shell/page_json.h"
#include "shell/single_instance.h"

using shell::Json;
using testing_support::make_call;

namespace {

// Wraps 0 in `depth` one-element arrays: nested(0) is the bare number 0 and nested(2) is [[0]], so
// the array depth equals `depth`.
Json nested(std::size_t depth) {
  Json v = 0;
  for (std::size_t i = 0; i < depth; ++i) v = Json::array({std::move(v)});
  return v;
}

// Writes `depth` opening brackets and then as many closing ones: nested_text(3) is "[[[]]]", an
// empty array nested three levels deep.
std::string nested_text(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Refuses just one name, so the ACL refusal text can be tested while every other command passes
// the gate.
class AllowAll final : public shell::CommandGate {
 public:
  bool allows(const std::string& command, const std::string&, const std::string&) const override {
    return command != "plugin:store|forbidden";
  }
};

// Registered as "store": "throws" throws a std::exception, "throws-anything" throws an int, and
// any other command resolves with its own name, so "plugin:store|fine" answers "fine".
class Throwing final : public shell::Plugin {
 public:
  std::string name() const override { return "store"; }
  void handle(const std::string& command, shell::CommandCall& call) override {
    if (command == "throws") throw std::runtime_error("disk on fire");
    if (command == "throws-anything") throw 42;
    call.responder.resolve(command);
  }
};

// Only counts destroy calls, so a test can check that every destroy request reaches the window.
struct Window final : shell::Dispatcher::WindowCommands {
  int destroys = 0;
  void destroy() override { ++destroys; }
};

struct Fixture {
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  Window window;
  std::unique_ptr<shell::Dispatcher> dispatcher;

  // The handler defaults to none; tests that pass one returning false leave every name outside the
  // plugins unhandled, so such names come back as "not found".
  explicit Fixture(shell::CommandHandler handler = nullptr) {
    plugins.push_back(std::make_unique<Throwing>());
    // Throwing is pushed before the dispatcher is built, so the dispatcher is constructed with the
    // plugin already in the list.
    dispatcher = std::make_unique<shell::Dispatcher>(std::make_shared<AllowAll>(), plugins,
                                                     std::move(handler), window);
  }

  // Blocks on the reply until the dispatcher resolves or rejects the call; arguments default to an
  // empty object.
  testing_support::Answer call(const std::string& name, Json args = Json::object()) {
    auto t = make_call(name, std::move(args));
    dispatcher->dispatch(std::move(t.call));
    return t.reply->wait();
  }
};

}  // namespace

// Depth is the deepest nesting, not a sum. An object adds a level, so kMaxJsonDepth - 1 arrays
// inside {"a":...} stay within. Brackets inside strings, including after an escaped quote, do not
// count. "[1,2,[3]],[[4]]" reaches depth 2 at most.
TEST(JsonLimits, TextDepthCountsBracketsOutsideStrings) {
  struct Case {
    std::string text;
    bool within;
  } cases[] = {
      {nested_text(shell::kMaxJsonDepth), true},
      {nested_text(shell::kMaxJsonDepth + 1), false},
      {nested_text(100000), false},
      {"{\"a\":" + nested_text(shell::kMaxJsonDepth - 1) + "}", true},
      {"{\"a\":" + nested_text(shell::kMaxJsonDepth) + "}", false},
      {"\"" + std::string(5000, '[') + "\"", true},        // brackets in a string
      {"[\"\\\"" + std::string(5000, '{') + "\"]", true},  // after an escaped quote
      {"[1,2,[3]],[[4]]", true},
  };
  // Only the first 40 characters go into the failure message, because some cases are 100000
  // characters long.
  for (const auto& c : cases) {
    EXPECT_EQ(shell::json_text_within_depth(c.text), c.within) << c.text.substr(0, 40);
  }
}

TEST(JsonLimits, ValueDepthStopsAtTheLimit) {
  EXPECT_TRUE(shell::json_within_depth(Json(5)));
  EXPECT_TRUE(shell::json_within_depth(nested(shell::kMaxJsonDepth)));
  EXPECT_FALSE(shell::json_within_depth(nested(shell::kMaxJsonDepth + 1)));
  // The object, the array and the inner object make three levels, and nested(997) adds 997 arrays:
  // 1000 in all, the limit named in the read_page_json error. nested(998) makes 1001.
  EXPECT_TRUE(shell::json_within_depth(Json{{"a", {1, 2, {{"b", nested(997)}}}}}));
  EXPECT_FALSE(shell::json_within_depth(Json{{"a", {1, 2, {{"b", nested(998)}}}}}));
}

TEST(JsonLimits, EchoKeepsAShortPrefixOnACharacterBoundary) {
  EXPECT_EQ(shell::echo("secret_get"), "secret_get");
  // 66 << 20 is 66 MiB of 'x'; only kMaxEchoBytes bytes are kept, followed by an ellipsis.
  EXPECT_EQ(shell::echo(std::string(66u << 20, 'x')), std::string(shell::kMaxEchoBytes, 'x') + "…");
  // "Đ" is two bytes: a cut through it backs up to its start.
  std::string text = std::string(shell::kMaxEchoBytes - 1, 'a') + "Đề";
  // A cut at kMaxEchoBytes would split the two bytes of "Đ". The prefix backs up to kMaxEchoBytes
  // - 1 bytes, and "ề" is dropped as well.
  EXPECT_EQ(shell::echo(text), std::string(shell::kMaxEchoBytes - 1, 'a') + "…");
}

// read_page_json reports why it refused: depth is checked on the raw text, and malformed text
// fails with its own message. parse_page_json only tells whether parsing succeeded.
TEST(PageJson, TextNestedBeyondTheLimitIsRefusedBeforeParsing) {
  auto deep = shell::read_page_json("{\"v\":" + nested_text(100000) + "}");
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "nested deeper than 1000 levels");
  EXPECT_FALSE(shell::parse_page_json(nested_text(shell::kMaxJsonDepth + 1)));
  EXPECT_TRUE(shell::parse_page_json(nested_text(shell::kMaxJsonDepth)));
  auto bad = shell::read_page_json("{");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "not valid JSON");
}

// The whole name is cut, prefix included. "plugin:" takes 7 of the kMaxEchoBytes bytes, so
// kMaxEchoBytes - 7 'c's remain. The gate allows "plugin:nobody|x", but no plugin has that name,
// so it is "not found".
TEST(Dispatcher, RefusalsEchoOnlyAShortPrefixOfTheName) {
  Fixture f([](shell::CommandCall&) { return false; });
  const std::string huge(66u << 20, 'c');
  const std::string cut = std::string(shell::kMaxEchoBytes, 'c') + "…";
  EXPECT_EQ(f.call(huge).value, "Command " + cut + " not found");
  EXPECT_EQ(
      f.call("plugin:" + huge).value,
      "Command plugin:" + std::string(shell::kMaxEchoBytes - 7, 'c') + "… not allowed by ACL");
  EXPECT_EQ(f.call("plugin:store|forbidden").value,
            "Command plugin:store|forbidden not allowed by ACL");
  EXPECT_EQ(f.call("plugin:nobody|x").value, "Command plugin:nobody|x not found");
  EXPECT_EQ(f.call("secret_get").value, "Command secret_get not found");
}

// A std::exception adds its what() after "the command failed: ". A thrown non-standard value gives
// the bare text. Throws from the plugin and from the dispatcher's own handler are both caught.
TEST(Dispatcher, AnExceptionFromAHandlerBecomesTheCallsFailure) {
  Fixture f([](shell::CommandCall& call) -> bool {
    if (call.name == "own_throws") throw std::logic_error("bad state");
    return false;
  });
  auto a = f.call("plugin:store|throws");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "the command failed: disk on fire");
  EXPECT_EQ(f.call("plugin:store|throws-anything").value, "the command failed");
  EXPECT_EQ(f.call("own_throws").value, "the command failed: bad state");
  EXPECT_EQ(f.call("plugin:store|fine").value, "fine");  // and the next call still works
}

TEST(Dispatcher, EveryDestroyReachesTheWindowWhichClosesOnce) {
  Fixture f;
  // Each of the 50 calls resolves and reaches Window::destroy; the dispatcher does not merge
  // repeated requests.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(f.call("plugin:window|destroy").ok);
  EXPECT_EQ(f.window.destroys, 50);  // the window itself keeps one close step (gtk_window.cpp)
  // Only destroy is routed to the window here; close is unknown.
  EXPECT_EQ(f.call("plugin:window|close").value, "Command plugin:window|close not found");
}

// A missing key is reported before a wrong type, and unlisten checks event before eventId. -1 is
// an "invalid value" because it is an integer out of range; "1" and 1.5 are an "invalid type".
TEST(EventRegistry, ListenAndUnlistenRefuseBadArgumentsWithTheShellsTexts) {
  Fixture f;
  struct Case {
    const char* command;
    Json args;
    std::string failure;
  } cases[] = {
      {"listen", Json::object(), "command listen missing required key event"},
      {"listen", Json{{"event", 5}},
       "invalid args `event` for command `listen`: invalid type: integer 5, expected a string"},
      {"listen", Json{{"event", nullptr}},
       "invalid args `event` for command `listen`: invalid type: null, expected a string"},
      {"unlisten", Json::object(), "command unlisten missing required key event"},
      {"unlisten", Json{{"event", "e"}}, "command unlisten missing required key eventId"},
      {"unlisten", Json{{"event", {1}}, {"eventId", 1}},
       "invalid args `event` for command `unlisten`: invalid type: sequence, expected a string"},
      {"unlisten", Json{{"event", "e"}, {"eventId", "1"}},
       "invalid args `eventId` for command `unlisten`: invalid type: string \"1\", expected an "
       "unsigned integer"},
      {"unlisten", Json{{"event", "e"}, {"eventId", -1}},
       "invalid args `eventId` for command `unlisten`: invalid value: integer -1, expected an "
       "unsigned integer"},
      {"unlisten", Json{{"event", "e"}, {"eventId", 1.5}},
       "invalid args `eventId` for command `unlisten`: invalid type: floating point 1.5, expected "
       "an unsigned integer"},
  };
  for (const auto& c : cases) {
    auto a = f.call(std::string("plugin:event|") + c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command << c.args;
    EXPECT_EQ(a.value, c.failure) << c.command << c.args;
  }
}

TEST(EventRegistry, ListenersComeAndGoByTheirIds) {
  Fixture f;
  auto& events = f.dispatcher->events();
  auto first = f.call("plugin:event|listen", Json{{"event", "window-close-requested"}});
  auto second = f.call("plugin:event|listen", Json{{"event", "window-close-requested"}});
  ASSERT_TRUE(first.ok && second.ok);
  // Each listen gets its own id, even for the same event name.
  EXPECT_NE(first.value, second.value);
  EXPECT_TRUE(events.has_listener("window-close-requested"));

  auto stop = [&](const Json& id, const char* event = "window-close-requested") {
    return f.call("plugin:event|unlisten", Json{{"event", event}, {"eventId", id}});
  };
  // An id is matched together with its event name, so an unlisten that names another event removes
  // nothing and still answers null.
  EXPECT_EQ(stop(first.value, "other-event").value, nullptr);  // another event's id: nothing
  EXPECT_EQ(stop(first.value).value, nullptr);
  // Repeating an unlisten answers null as well; the event keeps a listener until the second id
  // goes too.
  EXPECT_EQ(stop(first.value).value, nullptr);  // twice is fine
  EXPECT_TRUE(events.has_listener("window-close-requested"));
  EXPECT_EQ(stop(second.value).value, nullptr);
  EXPECT_FALSE(events.has_listener("window-close-requested"));
}

TEST(EventRegistry, NamesAndListenersAreBounded) {
  Fixture f;
  auto& events = f.dispatcher->events();
  auto listen = [&](const std::string& event) {
    return f.call("plugin:event|listen", Json{{"event", event}});
  };
  struct Case {
    std::string event;
    bool taken;
  } cases[] = {
      {std::string(shell::kMaxEventNameBytes, 'e'), true},
      {std::string(shell::kMaxEventNameBytes + 1, 'e'), false},
      {std::string(64 * 1024, 'e'), false},
  };
  // A refused name is not registered at all; 256 bytes is the longest name taken.
  for (const auto& c : cases) {
    auto a = listen(c.event);
    EXPECT_EQ(a.ok, c.taken) << c.event.size();
    if (!c.taken) EXPECT_EQ(a.value, "tên sự kiện dài hơn 256 byte");
    EXPECT_EQ(events.has_listener(c.event), c.taken) << c.event.size();
  }

  // One listener is already there; the rest fill the page's allowance.
  std::vector<Json> ids;
  // The kMaxEventNameBytes-long name kept above counts toward kMaxListeners (1000), so the loop
  // starts at 1 to fill the allowance exactly.
  for (std::size_t i = 1; i < shell::kMaxListeners; ++i) {
    auto a = listen("e" + std::to_string(i));
    ASSERT_TRUE(a.ok) << i;
    ids.push_back(a.value);
  }
  auto refused = listen("one-more");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "trang đã nghe 1000 sự kiện, không nhận thêm");
  EXPECT_FALSE(events.has_listener("one-more"));

  // A listener that stops makes room; a new document starts with the whole allowance.
  ASSERT_EQ(f.call("plugin:event|unlisten", Json{{"event", "e1"}, {"eventId", ids.front()}}).value,
            nullptr);
  // Freeing one slot admits one more listener and no second; clear() restores the whole allowance.
  EXPECT_TRUE(listen("one-more").ok);
  EXPECT_FALSE(listen("two-more").ok);
  events.clear();
  EXPECT_TRUE(listen("two-more").ok);
}

// The entry document, "/", a page route and an unknown path all return the same cached object,
// decoded once. Its body and policy match an uncached serve_asset.
TEST(AssetServer, TheEntryDocumentIsDecodedOnce) {
  const auto ctx = app::build_app_context();
  shell::AssetServer server(ctx.shell.assets, ctx.shell.config.content_security_policy);
  auto first = server.serve("/index.html");
  ASSERT_TRUE(first);
  for (const char* path : {"/index.html", "/", "/giao-an/1", "/no/such.js"}) {
    auto again = server.serve(path);
    ASSERT_TRUE(again) << path;
    EXPECT_EQ(again.get(), first.get()) << path;
  }
  EXPECT_EQ(server.decoded(), 1u);
  auto plain =
      shell::serve_asset(ctx.shell.assets, "/index.html", ctx.shell.config.content_security_policy);
  ASSERT_TRUE(plain);
  EXPECT_EQ(first->body, plain->body);
  EXPECT_EQ(first->content_security_policy, plain->content_security_policy);
  // Script modules are not kept.
  const auto& entries = ctx.shell.assets.table.entries();
  auto script = std::find_if(entries.begin(), entries.end(),
                             [](const auto& e) { return e.path.ends_with(".js"); });
  ASSERT_NE(script, entries.end());
  server.serve(script->path);
  server.serve(script->path);
  // Each serve of a script module decodes it again: one for the entry document plus two for the
  // script gives 3.
  EXPECT_EQ(server.decoded(), 3u);
}

// A data folder at its usual place under HOME, or an empty one, keeps the bare id.
TEST(SingleInstance, OneNamePerDataFolder) {
  setenv("HOME", "/home/teacher", 1);
  const std::string id = "vn.norvane.mentaro";
  EXPECT_EQ(shell::instance_name(id, "/home/teacher/.local/share/vn.norvane.mentaro"), id);
  EXPECT_EQ(shell::instance_name(id, ""), id);
  std::string a = shell::instance_name(id, "/tmp/a/vn.norvane.mentaro");
  std::string b = shell::instance_name(id, "/tmp/b/vn.norvane.mentaro");
  // Any other folder appends ".d" and 16 characters, the same for the same folder and different
  // for different ones.
  EXPECT_NE(a, b);
  EXPECT_EQ(a, shell::instance_name(id, "/tmp/a/vn.norvane.mentaro"));
  EXPECT_TRUE(a.starts_with(id + ".d")) << a;
  EXPECT_EQ(a.size(), id.size() + 2 + 16);
}
