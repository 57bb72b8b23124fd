#include "shell/json_members.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Members = std::vector<std::pair<std::string, std::string>>;

namespace {

Members pairs(const std::vector<shell::JsonMember>& members) {
  Members out;
  for (const auto& m : members) out.emplace_back(m.key, std::string(m.text));
  return out;
}

}  // namespace

TEST(JsonMembers, EachValueIsItsTextAsWritten) {
  struct Case {
    std::string text;
    Members members;
  } cases[] = {
      {"{}", {}},
      {R"({"a":1,"b":"x"})", {{"a", "1"}, {"b", R"("x")"}}},
      {" {\n  \"a\" :\t[1, {\"b\": null}] ,\n \"c\":{} }\n",
       {{"a", R"([1, {"b": null}])"}, {"c", "{}"}}},
      {R"({"k\"ey\u00e1":"v}\"]","n":-1.5e300,"t":true,"f":false,"z":null})",
       {{"k\"ey\xc3\xa1", R"("v}\"]")"},
        {"n", "-1.5e300"},
        {"t", "true"},
        {"f", "false"},
        {"z", "null"}}},
      {R"({"big":123456789012345678901234567890})", {{"big", "123456789012345678901234567890"}}},
      {R"({"a":1,"a":2})", {{"a", "1"}, {"a", "2"}}},  // both, in order: the last counts
      {"{\"Đề\":\"Giáo án\"}", {{"Đề", "\"Giáo án\""}}},
  };
  for (const auto& c : cases) {
    auto members = shell::json_object_members(c.text);
    ASSERT_TRUE(members) << c.text << ": " << members.error().message;
    EXPECT_EQ(pairs(members.value()), c.members) << c.text;
  }
}

TEST(JsonMembers, TextAFullParseWouldRefuseIsRefused) {
  const std::string at_limit = "{\"v\":" + std::string(shell::kMaxJsonDepth - 1, '[') +
                               std::string(shell::kMaxJsonDepth - 1, ']') + "}";
  const std::string over = "{\"v\":" + std::string(shell::kMaxJsonDepth, '[') +
                           std::string(shell::kMaxJsonDepth, ']') + "}";
  EXPECT_TRUE(shell::json_object_members(at_limit));
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {"", "not valid JSON"},
      {"{", "not valid JSON"},
      {R"({"a":1,})", "not valid JSON"},
      {R"({"a":1} tail)", "not valid JSON"},
      {std::string("{\"a\":1}\0", 8), "not valid JSON"},
      {std::string("{\"a\":\"x\0y\"}", 11), "not valid JSON"},
      {"{\"a\":\"\xff\"}", "not valid JSON"},   // not UTF-8
      {R"({"a":"\ud800"})", "not valid JSON"},  // half a surrogate pair
      {R"({"a":"\x"})", "not valid JSON"},
      {R"({"a":01})", "not valid JSON"},
      {R"({"a":NaN})", "not valid JSON"},
      {"[1]", "not an object"},
      {"\"text\"", "not an object"},
      {"1", "not an object"},
      {over, "nested deeper than 1000 levels"},
  };
  for (const auto& c : cases) {
    auto members = shell::json_object_members(c.text);
    ASSERT_FALSE(members) << c.text;
    EXPECT_EQ(members.error().message, c.why) << c.text;
  }
  EXPECT_TRUE(shell::check_json_text("[1,\"a\",null]"));
  EXPECT_TRUE(shell::check_json_text("\"text\""));
  EXPECT_EQ(shell::check_json_text("[1,]").error().message, "not valid JSON");
  EXPECT_EQ(shell::check_json_text(std::string(1001, '[') + std::string(1001, ']')).error().message,
            "nested deeper than 1000 levels");
}
