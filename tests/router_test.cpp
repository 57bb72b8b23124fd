// The page's own commands: name matching, argument reading, the sender check and the
// commands answered at once.
#include "lib/router.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "auth/google_loopback.h"
#include "call_capture.h"
#include "lib/commands.h"

using shell::Json;
using testing_support::make_call;

namespace {

// Runs one call through the router; the answer, or nothing when the router declined.
std::optional<testing_support::Answer> route(const std::string& name, Json args = Json::object(),
                                             const std::string& label = "main",
                                             const std::string& origin = "mentaro://localhost") {
  // The label and origin go into the call, and they are what the sender check compares.
  auto t = make_call(name, std::move(args), label, origin);
  // A false return means the router did not take the name; the call must then carry no answer, so
  // the shell can still answer it.
  if (!app::dispatch_command(t.call)) {
    EXPECT_FALSE(t.call.responder.answered()) << name << ": a declined call must stay untouched";
    return std::nullopt;
  }
  // `wait` takes the answer whenever it comes, unlike `now` below, which yields one only if it has
  // already been given.
  return t.reply->wait();
}

const std::string kPending = " chưa được hỗ trợ trong bản này";
const std::string kNoWindow = "không có cửa sổ để mở hộp thoại lưu";

}  // namespace

// Matching is exact and case-sensitive. Every near miss here declines, including a space, one
// letter too few or too many, a newline, the empty name, a plugin-style name and a hyphen.
TEST(Router, OnlyExactNamesMatch) {
  for (const char* name :
       {"Secret_get", "secret_get ", " secret_get", "secret_ge", "SECRET_SET", "secret_gett",
        "google_oauth_cance", "Google_oauth_cancel", "updater_self_update_supported ",
        "updater_self_update_supporte", "updater_open_download_pag", "save_and_open_docx\n", "",
        "plugin:store|get", "secret-get"}) {
    // Each call carries a key, so a decline cannot come from a missing argument.
    EXPECT_EQ(route(name, Json{{"key", "k"}}), std::nullopt) << '"' << name << '"';
  }
}

TEST(Router, SameLengthNamesReachTheirOwnCommands) {
  // Answers that stop before the credential store: a refused key, an over-long value.
  auto get = route("secret_get", Json{{"key", "k"}, {"value", std::string(1281, 'x')}});
  // The two names have the same length and differ in one letter. `secret_get` is also given the
  // over-long value yet answers about its key, which shows each name reached its own command.
  auto set = route("secret_set", Json{{"key", "refresh_token"}, {"value", std::string(1281, 'x')}});
  ASSERT_TRUE(get && set);
  EXPECT_EQ(get->value, "khoá không được phép");
  EXPECT_EQ(set->value,
            "secret is longer than the credential store's limit of 1280 UTF-16 code units");
}

// Each case is taken by the router and answered with a failure. The message comes from the
// argument reader unless the arguments passed and the command itself failed.
TEST(Router, ArgumentErrorsComeBeforeTheCommand) {
  const Json bytes_ok = Json::array({0, 255});
  struct Case {
    const char* command;
    Json args;
    std::string failure;
  } cases[] = {
      {"secret_get", Json::object(), "command secret_get missing required key key"},
      {"secret_set", Json{{"key", "a"}}, "command secret_set missing required key value"},
      {"secret_delete", Json{{"key", 5}},
       "invalid args `key` for command `secret_delete`: invalid type: integer 5, expected a "
       "string"},
      {"secret_get", Json{{"key", nullptr}},
       "invalid args `key` for command `secret_get`: invalid type: null, expected a string"},
      {"google_oauth_loopback",
       Json{{"authUrl", "https://a"}, {"expectedState", "s"}, {"timeoutSecs", "5"}},
       "invalid args `timeoutSecs` for command `google_oauth_loopback`: invalid type: string "
       "\"5\", expected an unsigned integer"},
      {"google_oauth_loopback",
       Json{{"authUrl", "https://a"}, {"expectedState", "s"}, {"timeoutSecs", -1}},
       "invalid args `timeoutSecs` for command `google_oauth_loopback`: invalid value: integer "
       "-1, expected an unsigned integer"},
      {"google_oauth_loopback",
       Json{{"authUrl", "https://a"}, {"expectedState", "s"}, {"timeoutSecs", 1.5}},
       "invalid args `timeoutSecs` for command `google_oauth_loopback`: invalid type: floating "
       "point 1.5, expected an unsigned integer"},
      {"google_oauth_loopback", Json{{"authUrl", "https://a"}, {"timeoutSecs", 5}},
       "command google_oauth_loopback missing required key expectedState"},
      {"save_and_open_docx", Json{{"suggestedName", "a.docx"}, {"bytes", {1, 256}}},
       "invalid args `bytes` for command `save_and_open_docx`: invalid value: integer 256 at "
       "index 1, expected a byte from 0 to 255"},
      {"save_and_open_docx", Json{{"suggestedName", "a.docx"}, {"bytes", {-1}}},
       "invalid args `bytes` for command `save_and_open_docx`: invalid value: integer -1 at "
       "index 0, expected a byte from 0 to 255"},
      {"save_and_open_docx", Json{{"suggestedName", "a.docx"}, {"bytes", "AAEC"}},
       "invalid args `bytes` for command `save_and_open_docx`: invalid type: string \"AAEC\", "
       "expected a sequence of bytes"},
      {"save_and_open_docx",
       Json{{"suggestedName", "a.docx"}, {"defaultDir", 3}, {"bytes", bytes_ok}},
       "invalid args `defaultDir` for command `save_and_open_docx`: invalid type: integer 3, "
       "expected a string or null"},
      {"save_and_open_docx", Json{{"bytes", bytes_ok}},
       "command save_and_open_docx missing required key suggestedName"},
      // Absent or null start folder, and members nobody names, reach the command.
      // (A test call has no window, so the command itself ends there.)
      {"save_and_open_docx", Json{{"suggestedName", "a.docx"}, {"bytes", bytes_ok}}, kNoWindow},
      {"save_and_open_docx",
       Json{{"suggestedName", "a.docx"}, {"defaultDir", nullptr}, {"bytes", bytes_ok}}, kNoWindow},
      {"save_and_open_docx", Json{{"suggestedName", "a.docx"}, {"bytes", {0, true}}},
       "invalid args `bytes` for command `save_and_open_docx`: invalid type: boolean true at "
       "index 1, expected a byte from 0 to 255"},
      {"save_and_open_docx", Json{{"suggestedName", "a.docx"}, {"bytes", {0, 1.5}}},
       "invalid args `bytes` for command `save_and_open_docx`: invalid type: floating point 1.5 "
       "at index 1, expected a byte from 0 to 255"},
      {"google_oauth_loopback",
       Json{{"authUrl", "https://a"}, {"expectedState", "s"}, {"timeoutSecs", 120}, {"x", 1}},
       "URL đăng nhập không hợp lệ"},
  };
  // ASSERT_TRUE on the answer requires that no case is declined, because a wrong name would show
  // up as nothing rather than as an error.
  for (const auto& c : cases) {
    auto answer = route(c.command, c.args);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.args.dump();
    EXPECT_EQ(answer->value, c.failure) << c.args.dump();
  }
}

TEST(Router, ImmediateCommandsAnswerBeforeReturning) {
  // Two rounds show that a fresh sign-in can be asked for and cancelled again after a cancelled
  // one has ended.
  for (int i = 0; i < 2; ++i) {
    auto asked = app::google_sign_ins().ask();
    auto cancel = make_call("google_oauth_cancel");
    ASSERT_TRUE(app::dispatch_command(cancel.call));
    // `now` yields an answer only if one was given during `dispatch_command`, so this proves the
    // cancel answered before returning.
    auto answer = cancel.reply->now();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    // The value compared here is JSON null.
    EXPECT_EQ(answer->value, nullptr);
    // The sign-in asked for before it is over before it starts.
    app::GoogleOauthLoopbackArgs args{"https://accounts.google.com/auth?state=s", "s", 60, asked};
    // The opener fails the test if it is called, so `run` must end with the cancellation before
    // opening anything.
    auto ended = app::google_sign_ins().run(args, [](const std::string&) -> shell::Result<void> {
      ADD_FAILURE() << "a cancelled sign-in opened the browser";
      return {};
    });
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().message, "người dùng đã huỷ đăng nhập Google");

    // The extra member shows that this command reads no arguments.
    auto supported = make_call("updater_self_update_supported", Json{{"ignored", 1}});
    ASSERT_TRUE(app::dispatch_command(supported.call));
    answer = supported.reply->now();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->value, true);
  }
}

TEST(Router, DownloadPageFailureIsItsOwnText) {
  // No URI handler anywhere: GIO cannot open the page (and no browser starts).
  auto empty = std::filesystem::temp_directory_path() / ("router-xdg-" + std::to_string(getpid()));
  std::filesystem::create_directories(empty);
  for (const char* var : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
    setenv(var, empty.c_str(), 1);
  }
  // Unset so that opening the page stays with GIO's own handler lookup.
  unsetenv("GTK_USE_PORTAL");
  auto answer = route("updater_open_download_page");
  // Removed before the assertions, so a failing assertion still leaves nothing behind.
  std::filesystem::remove_all(empty);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  // The command answers with its own text, not GIO's error.
  EXPECT_EQ(answer->value, "Không mở được trang tải");
}

TEST(Router, OwnCommandsOnlyFromTheMainWindowAtTheOwnOrigin) {
  struct Case {
    const char* label;
    const char* origin;
  } refused[] = {{"other", "mentaro://localhost"},  {"Main", "mentaro://localhost"},
                 {"main", "https://evil.example"},  {"main", "mentaro://localhost.evil.example"},
                 {"main", "http://localhost:1420"}, {"main", ""}};
  for (const auto& c : refused) {
    // `secret_get` has a valid key and the other command takes no arguments, so the refusal text
    // can only come from the sender check.
    for (const char* name : {"secret_get", "updater_self_update_supported"}) {
      auto answer = route(name, Json{{"key", "refresh_token"}}, c.label, c.origin);
      ASSERT_TRUE(answer);
      EXPECT_FALSE(answer->ok);
      EXPECT_EQ(answer->value, std::string("Command ") + name + " not allowed by ACL")
          << c.label << " " << c.origin;
    }
  }
  // Unknown names stay the shell's to refuse, whoever sends them.
  EXPECT_EQ(route("nope", Json::object(), "other", "https://evil.example"), std::nullopt);
}

// All 64 calls are dispatched before any answer is awaited.
TEST(Router, ManyTasksInFlightAllAnswer) {
  std::vector<testing_support::TestCall> calls;
  for (int i = 0; i < 64; ++i) {
    // Calls with i divisible by 3 have no key and the rest ask for key "k", so every answer is
    // expected to be a failure.
    calls.push_back(make_call(i % 2 ? "secret_get" : "secret_delete",
                              i % 3 ? Json{{"key", "k"}} : Json::object()));
    ASSERT_TRUE(app::dispatch_command(calls.back().call));
  }
  for (auto& c : calls) EXPECT_FALSE(c.reply->wait().ok);
}
