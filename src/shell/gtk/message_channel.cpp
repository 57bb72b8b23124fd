// The page's calls: the script message handler "mentaro", which takes JSON text from the
// main frame of the window, and the one reply each call gets.
#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <thread>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_loop.h"
#include "shell/json_limits.h"
#include "shell/json_members.h"
#include "shell/page_json.h"

namespace shell::gtk {

namespace {

// The largest command message accepted from the page.
constexpr std::size_t kMaxMessageBytes = 64u * 1024u * 1024u;

// From this size on a message is read off the main thread: parsing it there would hold up
// the window (a draft list of a school year is tens of megabytes).
constexpr std::size_t kLargeMessageBytes = 256u * 1024u;

constexpr char kNotMainFrame[] =
    "commands are accepted only from the main frame of the main window";

// The engine tells the handler nothing about the frame a message comes from. So the top
// frame's document gets, before any script of its own, a postMessage that marks every
// message with a key that only this closure holds, and sends JSON text (never an object
// for the engine to serialise, which very deep values break). Subframes, whatever their
// origin, keep the engine's own postMessage: their messages carry no key. (A same-origin
// subframe can still call the top frame's, as it can run anything there.) Answers come back
// as JSON text too and are parsed here: the engine's own transfer of an object does not keep
// the order of its members.
constexpr std::string_view kChannelScript = R"js((() => {
  const key = '@KEY@';
  const proto = UserMessageHandler.prototype;
  const send = proto.postMessage;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const then = Promise.prototype.then;
  const reject = Promise.reject.bind(Promise);
  Object.defineProperty(proto, 'postMessage', {
    value: function postMessage(message) {
      let text = message;
      if (typeof text !== 'string') {
        try {
          text = String(stringify(message));
        } catch (e) {
          return reject(e);
        }
      }
      return apply(then, apply(send, this, [key + text]), [(answer) => parse(answer)]);
    },
    writable: false,
    configurable: false,
    enumerable: true,
  });
})();
)js";

std::string channel_script(const std::string& key) {
  std::string script(kChannelScript);
  script.replace(script.find("@KEY@"), 5, key);
  return script;
}

std::string random_key() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string key;
  char hex[3];
  for (unsigned char c : raw) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    key += hex;
  }
  return key;
}

// Replies to one page call, in the JavaScript context of the message it answers. Built on
// the main thread; `send` may come from any thread and always finishes on the main thread.
class ScriptReply final : public Responder::Sink {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    if (reply_) {
      auto* r = reply_;
      auto* c = context_;
      post_to_main([r, c] {
        webkit_script_message_reply_unref(r);
        g_object_unref(c);
      });
    }
  }

  void send(bool ok, Json payload) override {
    auto* r = reply_;
    auto* c = context_;
    reply_ = nullptr;
    post_to_main([r, c, ok, payload = std::move(payload)] {
      deliver(r, c, ok, payload);
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }

  // Text the command vouches for (valid JSON within the reply depth): passed on as it is.
  void send_text(std::string json_text) override {
    auto* r = reply_;
    auto* c = context_;
    reply_ = nullptr;
    post_to_main([r, c, text = std::move(json_text)] {
      deliver_text(r, c, text);
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }

  // Our own commands' small records whose members keep their order; no depth to check.
  void send_ordered(OrderedJson payload) override {
    auto* r = reply_;
    auto* c = context_;
    reply_ = nullptr;
    post_to_main([r, c, text = payload.dump(-1, ' ', false, Json::error_handler_t::replace)] {
      deliver_text(r, c, text);
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }

 private:
  static void deliver(WebKitScriptMessageReply* r, JSCContext* c, bool ok, const Json& payload) {
    if (!ok) {
      std::string text = payload.is_string() ? payload.get<std::string>() : payload.dump();
      webkit_script_message_reply_return_error_message(r, text.c_str());
      return;
    }
    if (!json_within_depth(payload, kMaxReplyDepth)) {
      webkit_script_message_reply_return_error_message(
          r, ("the answer is nested deeper than " + std::to_string(kMaxReplyDepth) + " levels")
                 .c_str());
      return;
    }
    deliver_text(r, c, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

  static void deliver_text(WebKitScriptMessageReply* r, JSCContext* c, const std::string& text) {
    JSCValue* value = jsc_value_new_string(c, text.c_str());
    if (!value) {
      webkit_script_message_reply_return_error_message(r, "the answer could not be sent");
      return;
    }
    webkit_script_message_reply_return_value(r, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// A command message taken apart: its name, its arguments, and those kept as JSON text.
struct Message {
  std::string cmd;
  Json args = Json::object();
  std::map<std::string, std::string> text_args;
};

using TextArgOf = std::function<std::string(const std::string&)>;

// A message checked whole but parsed member by member; the one argument its command takes
// as text (see Plugin::text_arg) is kept as the page wrote it, lone surrogate escapes
// included: a value read from the store goes back as it came. Any thread.
Result<Message> read_by_members(std::string_view body, const TextArgOf& text_arg) {
  if (!json_text_within_depth(body)) {
    return Error{"nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  auto members = json_object_members(body);
  if (!members) return members.error();
  std::optional<std::string_view> cmd_text, args_text;
  for (const auto& m : members.value()) {
    if (m.key == "cmd") cmd_text = m.text;
    if (m.key == "args") args_text = m.text;
  }
  Json cmd;
  if (cmd_text) {
    if (auto c = read_page_json(*cmd_text)) cmd = c.take();
  }
  if (!cmd.is_string()) return Error{"no command name"};
  Message out;
  out.cmd = cmd.get<std::string>();
  if (!args_text || *args_text == "null") return out;
  if (args_text->front() != '{') return Error{"arguments are not an object"};
  const std::string keep = text_arg(out.cmd);
  if (keep.empty()) {
    auto args = read_page_json(*args_text);
    if (!args) return args.error();
    out.args = args.take();
    return out;
  }
  auto args = json_object_members(*args_text);
  if (!args) return args.error();
  for (const auto& m : args.value()) {
    if (m.key == keep) {
      out.args.erase(m.key);
      out.text_args[m.key] = std::string(m.text);
      continue;
    }
    out.text_args.erase(m.key);
    auto value = read_page_json(m.text);
    if (!value) return value.error();
    out.args[m.key] = value.take();
  }
  return out;
}

// A usual message: parsed whole; one that keeps an argument as text and holds a lone
// surrogate escape, which the parse makes U+FFFD, is read as a large one. Any thread.
Result<Message> read_message(std::string_view body, const TextArgOf& text_arg) {
  auto parsed = read_page_json(body);
  if (!parsed) return parsed.error();
  Json& message = parsed.value();
  if (!message.is_object()) return Error{"not an object"};
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return Error{"no command name"};
  Message out;
  out.cmd = cmd->get<std::string>();
  if (!text_arg(out.cmd).empty() && has_lone_surrogates(body)) {
    return read_by_members(body, text_arg);
  }
  if (auto a = message.find("args"); a != message.end() && !a->is_null()) out.args = std::move(*a);
  if (!out.args.is_object()) return Error{"arguments are not an object"};
  return out;
}

// Calls read off the main thread, and the calls that came after them, wait here so that
// commands run in the order the page sent them. Main thread only.
struct PendingCall {
  bool ready = false;
  std::optional<CommandCall> call;  // none: the call was refused
};

std::deque<std::shared_ptr<PendingCall>>& pending_calls() {
  static std::deque<std::shared_ptr<PendingCall>> calls;
  return calls;
}

}  // namespace

void GtkApp::dispatch_in_order(CommandCall call) {
  auto& pending = pending_calls();
  if (pending.empty()) return dispatch(std::move(call));
  auto slot = std::make_shared<PendingCall>();
  slot->ready = true;
  slot->call = std::move(call);
  pending.push_back(std::move(slot));
}

void GtkApp::dispatch_ready() {
  auto& pending = pending_calls();
  while (!pending.empty() && pending.front()->ready) {
    auto next = std::move(pending.front());
    pending.pop_front();
    if (next->call) dispatch(std::move(*next->call));
  }
}

std::string GtkApp::text_arg(const std::string& command) {
  constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) return {};
  auto bar = command.find('|');
  if (bar == std::string::npos) return {};
  Plugin* plugin = dispatcher_.plugin(command.substr(prefix.size(), bar - prefix.size()));
  return plugin ? plugin->text_arg(command.substr(bar + 1)) : std::string();
}

void GtkApp::install_channel(WebKitUserContentManager* content) {
  channel_key_ = random_key();
  g_signal_connect(content, "script-message-with-reply-received::mentaro", G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "mentaro",
                                                                         nullptr);
  std::string source = channel_script(channel_key_);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

gboolean GtkApp::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  Responder responder(std::make_shared<ScriptReply>(reply, jsc_value_get_context(value)));
  try {
    if (!jsc_value_is_string(value)) return (responder.reject(kNotMainFrame), TRUE);
    std::shared_ptr<char> raw(jsc_value_to_string(value), g_free);
    if (!raw) return (responder.reject(kNotMainFrame), TRUE);
    std::string_view text(raw.get());
    const std::string& key = app->channel_key_;
    if (text.size() < key.size() || text.compare(0, key.size(), key) != 0) {
      return (responder.reject(kNotMainFrame), TRUE);
    }
    std::string_view body = text.substr(key.size());
    if (body.size() > kMaxMessageBytes) {
      return (responder.reject("invalid command message: larger than 64 MiB"), TRUE);
    }
    const WindowConfig& wc = app->context_.config.windows.front();
    if (body.size() >= kLargeMessageBytes) {
      // Read on a thread of its own; the calls after it wait their turn (dispatch_ready).
      auto slot = std::make_shared<PendingCall>();
      pending_calls().push_back(slot);
      auto call = std::make_shared<CommandCall>(CommandCall{
          {}, Json::object(), wc.label, app->current_origin(), std::move(responder), app, {}});
      std::thread([app, slot, call, raw, body] {
        auto read =
            read_by_members(body, [app](const std::string& cmd) { return app->text_arg(cmd); });
        post_to_main([app, slot, call, read = std::make_shared<Result<Message>>(std::move(read))] {
          slot->ready = true;
          if (*read) {
            Message& m = read->value();
            call->name = std::move(m.cmd);
            call->args = std::move(m.args);
            call->text_args = std::move(m.text_args);
            slot->call = std::move(*call);
          } else {
            call->responder.reject("invalid command message: " + read->error().message);
          }
          app->dispatch_ready();
        });
      }).detach();
      return TRUE;
    }
    auto read = read_message(body, [app](const std::string& cmd) { return app->text_arg(cmd); });
    if (!read) return (responder.reject("invalid command message: " + read.error().message), TRUE);
    Message& m = read.value();
    app->dispatch_in_order(CommandCall{std::move(m.cmd), std::move(m.args), wc.label,
                                       app->current_origin(), std::move(responder), app,
                                       std::move(m.text_args)});
  } catch (const std::exception& e) {
    // Nothing unwinds into the engine; the call still gets its answer.
    responder.reject(std::string("invalid command message: ") + e.what());
  } catch (...) {
    responder.reject("invalid command message");
  }
  return TRUE;
}

}  // namespace shell::gtk
