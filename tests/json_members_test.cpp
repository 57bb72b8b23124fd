/*
 * Tests json_object_members, which splits one JSON object into each key and its value's raw text,
 * and check_json_text, which validates any JSON text. Keys come back unescaped while values keep
 * their written text. As a result, numbers beyond a double, long integers and lone surrogate
 * escapes pass through unchanged. The second test requires each text that a full parse would
 * reject to fail with a fixed message, and pins the nesting limit to kMaxJsonDepth.
 */
#include "shell/json_members.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Members = std::vector<std::pair<std::string, std::string>>;

namespace {

// Copies each member's key and text view into owned strings, so the results compare as an ordered
// vector of pairs.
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
      // Beyond the range of a double, still JSON: kept as written, never made inf or null.
      {R"({"n":1e309,"s":"1e309","a":[-1E+400,0e999,2.5e-999],"o":{"x":9e99999}, "m" : -0.1e310 })",
       {{"n", "1e309"},
        {"s", R"("1e309")"},
        {"a", "[-1E+400,0e999,2.5e-999]"},
        {"o", R"({"x":9e99999})"},
        {"m", "-0.1e310"}}},
      {"{\"big\":" + std::string(400, '9') + ",\"q\":\"\\\"1e999\"}",
       {{"big", std::string(400, '9')}, {"q", R"("\"1e999")"}}},
      // Half a surrogate pair alone (a broken emoji from JSON.stringify) is JSON: kept as
      // written; in a key it reads as U+FFFD, as the page names keys.
      {R"({"a":"\ud800","k\ud83d":"x\udc00","p":"\ud83d\ude00\ud83d","e":"\\ud800","n":1e309,)"
       R"("\uDBFFk\uDFFF":[{"b":"\uD83D"}]})",
       {{"a", R"("\ud800")"},
        {"k\xEF\xBF\xBD", R"("x\udc00")"},
        {"p", R"("\ud83d\ude00\ud83d")"},
        {"e", R"("\\ud800")"},
        {"n", "1e309"},
        {"\xEF\xBF\xBDk\xEF\xBF\xBD", R"([{"b":"\uD83D"}])"}}},
  };
  // Every case must succeed, and members compare in written order, duplicates included.
  for (const auto& c : cases) {
    auto members = shell::json_object_members(c.text);
    ASSERT_TRUE(members) << c.text << ": " << members.error().message;
    EXPECT_EQ(pairs(members.value()), c.members) << c.text;
  }
}

TEST(JsonMembers, TextAFullParseWouldRefuseIsRefused) {
  // The object counts as one level, so kMaxJsonDepth - 1 arrays inside it reach the limit exactly
  // and kMaxJsonDepth arrays go past it.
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
      {"{\"a\":\"\xff\"}", "not valid JSON"},          // not UTF-8
      {"{\"a\":\"\xED\xA0\x80\"}", "not valid JSON"},  // half a surrogate pair in UTF-8
      {R"({"a":"\ud800\x"})", "not valid JSON"},
      {R"({"a":"\ud800\u12"})", "not valid JSON"},
      {R"({"a":"\ud800)", "not valid JSON"},
      {R"({"a":"\ud800" 1e309})", "not valid JSON"},
      {R"({"a":"\x"})", "not valid JSON"},
      {R"({"a":01})", "not valid JSON"},
      {R"({"a":NaN})", "not valid JSON"},
      // Broken beside or inside a number too large for a double.
      {R"({"a":1e309x})", "not valid JSON"},
      {R"({"a":1e309.5})", "not valid JSON"},
      {R"({"a":1e309e1})", "not valid JSON"},
      {R"({"a":--1e309})", "not valid JSON"},
      {R"({"a":01e309})", "not valid JSON"},
      {R"({"a" 1e309})", "not valid JSON"},
      {R"({"a":[1e309 1]})", "not valid JSON"},
      {R"({"a":1e309,})", "not valid JSON"},
      {R"({"a":"1e309)", "not valid JSON"},
      {R"({"a":true1e309})", "not valid JSON"},
      {"{\"a\":1e309,\"b\":\"\xff\"}", "not valid JSON"},
      {"1e309", "not an object"},
      {"[1e309]", "not an object"},
      {"[1]", "not an object"},
      {"\"text\"", "not an object"},
      {"1", "not an object"},
      {over, "nested deeper than 1000 levels"},
      {"{\"n\":1e309," + over.substr(1), "nested deeper than 1000 levels"},
  };
  // Valid JSON that is not an object gives "not an object", and broken text gives "not valid
  // JSON". The last case puts a number beyond a double before the member nested too deep, so the
  // depth error must still be found after such a number.
  for (const auto& c : cases) {
    auto members = shell::json_object_members(c.text);
    ASSERT_FALSE(members) << c.text;
    EXPECT_EQ(members.error().message, c.why) << c.text;
  }
  // Any JSON value passes, not only objects, with the same tolerance for large numbers and lone
  // surrogate escapes; 1001 nested arrays fail on depth.
  EXPECT_TRUE(shell::check_json_text("[1,\"a\",null]"));
  EXPECT_TRUE(shell::check_json_text("\"text\""));
  EXPECT_TRUE(shell::check_json_text("[1e309,-" + std::string(400, '1') + "]"));
  EXPECT_TRUE(shell::check_json_text(R"(["\ud83d",1e309,{"\udc00":"\ud83d"}])"));
  EXPECT_EQ(shell::check_json_text(R"(["\ud83d",])").error().message, "not valid JSON");
  EXPECT_EQ(shell::check_json_text("[1e309,]").error().message, "not valid JSON");
  EXPECT_EQ(shell::check_json_text("[1,]").error().message, "not valid JSON");
  EXPECT_EQ(shell::check_json_text(std::string(1001, '[') + std::string(1001, ']')).error().message,
            "nested deeper than 1000 levels");
}
