// The page's calls: the script message handler "mentaro", which takes JSON text from the
// main frame of the window, and the one reply each call gets.
#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_loop.h"
#include "shell/json_limits.h"
#include "shell/page_json.h"

namespace shell::gtk {

namespace {

// The largest command message accepted from the page.
constexpr std::size_t kMaxMessageBytes = 64u * 1024u * 1024u;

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

}  // namespace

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
    char* raw = jsc_value_to_string(value);
    if (!raw) return (responder.reject(kNotMainFrame), TRUE);
    std::string text(raw);
    g_free(raw);
    const std::string& key = app->channel_key_;
    if (text.size() < key.size() || text.compare(0, key.size(), key) != 0) {
      return (responder.reject(kNotMainFrame), TRUE);
    }
    std::string_view body = std::string_view(text).substr(key.size());
    if (body.size() > kMaxMessageBytes) {
      return (responder.reject("invalid command message: larger than 64 MiB"), TRUE);
    }
    auto parsed = read_page_json(body);
    if (!parsed) {
      return (responder.reject("invalid command message: " + parsed.error().message), TRUE);
    }
    Json& message = parsed.value();
    if (!message.is_object()) {
      return (responder.reject("invalid command message: not an object"), TRUE);
    }
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) {
      return (responder.reject("invalid command message: no command name"), TRUE);
    }
    Json args = Json::object();
    if (auto a = message.find("args"); a != message.end() && !a->is_null()) args = std::move(*a);
    if (!args.is_object()) {
      return (responder.reject("invalid command message: arguments are not an object"), TRUE);
    }
    const WindowConfig& wc = app->context_.config.windows.front();
    app->dispatch(CommandCall{cmd->get<std::string>(), std::move(args), wc.label,
                              app->current_origin(), std::move(responder), app});
  } catch (const std::exception& e) {
    // Nothing unwinds into the engine; the call still gets its answer.
    responder.reject(std::string("invalid command message: ") + e.what());
  } catch (...) {
    responder.reject("invalid command message");
  }
  return TRUE;
}

}  // namespace shell::gtk
