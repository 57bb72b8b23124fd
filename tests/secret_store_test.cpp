// The credential-store commands against a real Secret Service: run inside a private session
// bus with a throw-away unlocked keyring (tests/with_keyring.sh). NoSessionBus runs alone,
// without any bus.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "call_capture.h"
#include "lib/commands.h"
#include "lib/router.h"

using shell::Json;
using testing_support::Answer;
using testing_support::make_call;

namespace {

Answer run(const std::string& name, Json args) {
  auto t = make_call(name, std::move(args));
  EXPECT_TRUE(app::dispatch_command(t.call));
  return t.reply->wait();
}

Answer get(const std::string& key = "refresh_token") { return run("secret_get", {{"key", key}}); }
Answer set(const std::string& value, const std::string& key = "refresh_token") {
  return run("secret_set", {{"key", key}, {"value", value}});
}
Answer del(const std::string& key = "refresh_token") {
  return run("secret_delete", {{"key", key}});
}

void expect_ok(const Answer& a, const Json& value) {
  EXPECT_TRUE(a.ok) << a.value.dump();
  EXPECT_EQ(a.value, value);
}

void expect_failure(const Answer& a, const std::string& text) {
  EXPECT_FALSE(a.ok) << a.value.dump();
  EXPECT_EQ(a.value, text);
}

// Every item of the service in the keyring, whatever its account: the commands must never
// leave a second one behind.
std::vector<std::string> accounts_in_store() {
  SecretSchema schema{};
  schema.name = "any";
  schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  GError* error = nullptr;
  GList* items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &error, "service",
                                             "vn.norvane.mentaro", nullptr);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  std::vector<std::string> accounts;
  for (GList* i = items; i; i = i->next) {
    GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(i->data));
    auto* account = static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
    accounts.push_back(account ? account : "<none>");
    g_hash_table_unref(attributes);
  }
  g_list_free_full(items, g_object_unref);
  return accounts;
}

const std::string kToken = "1//0e Thầy cô 🎓 \"quoted\" \\ ";

}  // namespace

TEST(SecretStore, SetGetDeleteDeleteGet) {
  expect_ok(get(), nullptr);  // never written on this keyring
  const std::string with_nul = kToken + std::string("\0tail", 5);
  expect_ok(set(with_nul), nullptr);
  expect_ok(get(), with_nul);
  EXPECT_EQ(accounts_in_store(), std::vector<std::string>{"refresh_token"});
  expect_ok(set(kToken), nullptr);  // replaced, not a second item
  expect_ok(get(), kToken);
  EXPECT_EQ(accounts_in_store(), std::vector<std::string>{"refresh_token"});
  expect_ok(del(), nullptr);
  expect_ok(del(), nullptr);
  expect_ok(get(), nullptr);
  EXPECT_TRUE(accounts_in_store().empty());
}

TEST(SecretStore, RefusedKeysTouchNothing) {
  expect_ok(set(kToken), nullptr);
  for (const char* key : {"Refresh_Token", "refresh_token ", " refresh_token", "", "refresh",
                          "refresh_tokens", "REFRESH_TOKEN"}) {
    expect_failure(get(key), "khoá không được phép");
    expect_failure(set("other", key), "khoá không được phép");
    expect_failure(del(key), "khoá không được phép");
  }
  expect_ok(get(), kToken);
  EXPECT_EQ(accounts_in_store(), std::vector<std::string>{"refresh_token"});
  // A value of the wrong type never reaches the store either.
  auto typed = run("secret_set", {{"key", "refresh_token"}, {"value", 5}});
  EXPECT_FALSE(typed.ok);
  EXPECT_EQ(run("secret_set", {{"key", "refresh_token"}}).value,
            "command secret_set missing required key value");
  expect_ok(get(), kToken);
  expect_ok(del(), nullptr);
}

TEST(SecretStore, TheSizeLimitKeepsTheEarlierSecret) {
  const std::string limit_text =
      "secret is longer than the credential store's limit of 1280 UTF-16 code units";
  expect_ok(set(kToken), nullptr);
  // Counted in UTF-16 units: a character outside the basic plane takes two.
  std::string at_limit;
  for (int i = 0; i < 640; ++i) at_limit += "🎓";
  const std::pair<std::string, bool> cases[] = {
      {std::string(1280, 'x'), true},
      {std::string(1281, 'x'), false},
      {at_limit, true},
      {at_limit + "a", false},
      {std::string(1280, 'x'), true},
      {std::string(100000, 'y'), false},
  };
  std::string stored = kToken;
  for (const auto& [value, fits] : cases) {
    if (fits) {
      expect_ok(set(value), nullptr);
      stored = value;
    } else {
      expect_failure(set(value), limit_text);
    }
    expect_ok(get(), stored);
  }
  expect_ok(del(), nullptr);
}

TEST(SecretStore, OverlappingCallsAllAnswerAndTheStoreKeepsOneOfThem) {
  std::vector<testing_support::TestCall> calls;
  for (int i = 0; i < 12; ++i) {
    calls.push_back(make_call("secret_set",
                              {{"key", "refresh_token"}, {"value", "token-" + std::to_string(i)}}));
    ASSERT_TRUE(app::dispatch_command(calls.back().call));
  }
  for (auto& c : calls) expect_ok(c.reply->wait(), nullptr);
  Answer last = get();
  ASSERT_TRUE(last.ok);
  EXPECT_EQ(last.value.get<std::string>().rfind("token-", 0), 0u);
  EXPECT_EQ(accounts_in_store(), std::vector<std::string>{"refresh_token"});
  expect_ok(del(), nullptr);
}

TEST(SecretStore, ManyCallsAtOnceRunInTheOrderSent) {
  // Sent as the page's channel hands them over: one after another from one thread, none
  // waiting for the one before. The last one sent is what the store keeps.
  const int calls = 300;
  std::vector<testing_support::TestCall> sent;
  for (int i = 0; i < calls; ++i) {
    sent.push_back(i % 3 == 1 ? make_call("secret_delete", {{"key", "refresh_token"}})
                              : make_call("secret_set", {{"key", "refresh_token"},
                                                         {"value", "token-" + std::to_string(i)}}));
    sent.push_back(make_call("secret_get", {{"key", "refresh_token"}}));
  }
  for (auto& c : sent) ASSERT_TRUE(app::dispatch_command(c.call));
  int failures = 0;
  for (int i = 0; i < calls; ++i) {
    Answer written = sent[2 * i].reply->wait();
    Answer read = sent[2 * i + 1].reply->wait();
    if (!written.ok || !read.ok) {
      ++failures;
      continue;
    }
    // Each read sees the write sent just before it, and no other.
    Json expected = i % 3 == 1 ? Json(nullptr) : Json("token-" + std::to_string(i));
    EXPECT_EQ(read.value, expected) << "call " << i;
  }
  EXPECT_EQ(failures, 0);
  expect_ok(get(), "token-" + std::to_string(calls - 1));
  EXPECT_EQ(accounts_in_store(), std::vector<std::string>{"refresh_token"});
  expect_ok(del(), nullptr);
}

TEST(SecretStore, AnEntryWrittenByAnotherToolIsTheSameEntry) {
  // Same service and account attributes, another schema name: still found, and deleted.
  SecretSchema other{};
  other.name = "org.example.Other";
  other.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  other.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "other", "from-cli",
                                         nullptr, &error, "service", "vn.norvane.mentaro",
                                         "account", "refresh_token", nullptr));
  expect_ok(get(), "from-cli");
  expect_ok(del(), nullptr);
  expect_ok(get(), nullptr);
}

TEST(NoSessionBus, TheStoreRefusesWithItsOwnText) {
  // Nothing listens there: GIO cannot reach a session bus and must not start one.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mentaro-no-bus", 1);
  unsetenv("DISPLAY");
  for (const Answer& a : {get(), set(kToken), del()}) {
    EXPECT_FALSE(a.ok) << a.value.dump();
    ASSERT_TRUE(a.value.is_string());
    EXPECT_FALSE(a.value.get<std::string>().empty());
    EXPECT_NE(a.value, "khoá không được phép");
    std::cout << "store refusal: " << a.value.get<std::string>() << "\n";
  }
  // Refused keys are still refused first.
  expect_failure(get("Refresh_Token"), "khoá không được phép");
}
