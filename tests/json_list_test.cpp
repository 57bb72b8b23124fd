/*
 * Tests a JSON list scanner that keeps each element and each member as a span of the original text
 * instead of turning it into values. Two scans are compared throughout: the checked scan, which
 * validates the whole text, and the skim meant for stored text, which `stored` runs on its own. A
 * random test then checks that both scans find the same elements. `plain` copies the spans into
 * owned `Element` records, so results compare with `==` and print when a test fails. Later tests
 * build views, finds and puts from one scanned list, and the last only prints timings.
 */
#include "shell/json_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using shell::JsonShape;

namespace {

using Member = std::tuple<std::string, std::string, JsonShape>;

// Owned copy of one scanned element: its text, whether it is an object, the string id if one was
// read, and its members as key, text and shape. The defaulted == lets a whole list compare in one
// EXPECT_EQ.
struct Element {
  std::string text;
  bool object;
  std::optional<std::string> id;
  std::vector<Member> members;
  bool operator==(const Element&) const = default;
};

// Copies the element's string views into std::string, so the record outlives the scanned text and
// compares by content.
Element plain(const shell::JsonListElement& e) {
  Element out{std::string(e.text), e.object, e.id, {}};
  for (const auto& m : e.members) out.members.emplace_back(m.key, std::string(m.text), m.shape);
  return out;
}

std::vector<Element> plain(const shell::JsonList& list) {
  std::vector<Element> out;
  for (const auto& e : list.elements) out.push_back(plain(e));
  return out;
}

std::ostream& operator<<(std::ostream& os, const Element& e) {
  os << e.text << " object=" << e.object << " id=" << e.id.value_or("<none>") << " members:";
  for (const auto& [k, t, s] : e.members) os << " " << k << "=" << t << "/" << int(s);
  return os;
}

// Either scan of a list, with its members or not.
using Scan = std::function<shell::Result<shell::JsonList>(std::string_view, bool)>;
// Wraps the checked scan in the shared Scan signature, so both scans run in the same loops.
const Scan checked = [](std::string_view text, bool members) {
  return shell::scan_json_list(text, members);
};
// The skim alone: a fall back on the checked scan would hide its faults.
const Scan stored = [](std::string_view text, bool members) -> shell::Result<shell::JsonList> {
  // The skim answers with an optional; an empty one becomes an error here, so the test fails
  // instead of passing through another scan.
  if (auto list = shell::skim_stored_json_list(text, members)) return std::move(*list);
  return shell::Error{"not skimmed"};
};

// One-letter shape names keep the expected member tables short.
constexpr auto S = JsonShape::scalar;
constexpr auto O = JsonShape::object;
constexpr auto A = JsonShape::array;

}  // namespace

// Long integers and numbers beyond a double stay as text, so no element is ever made into a parsed
// value; only ids and member keys are unescaped.
TEST(JsonList, EachElementAndItsMembersAreTheirTextAsWritten) {
  struct Case {
    std::string text;
    std::vector<Element> elements;
  } cases[] = {
      {"[]", {}},
      {" [ ] ", {}},
      {R"([1,"a",null,true,[],{}])",
       {{"1", false, {}, {}},
        {R"("a")", false, {}, {}},
        {"null", false, {}, {}},
        {"true", false, {}, {}},
        {"[]", false, {}, {}},
        {"{}", true, {}, {}}}},
      {R"([{"id":"d1","n":-1.5e300,"body":{"x":[1]},"tags":["a"]}])",
       {{R"({"id":"d1","n":-1.5e300,"body":{"x":[1]},"tags":["a"]})",
         true,
         "d1",
         {{"id", R"("d1")", S},
          {"n", "-1.5e300", S},
          {"body", R"({"x":[1]})", O},
          {"tags", R"(["a"])", A}}}}},
      // Blanks around everything; spans hold none of them.
      {"[\n {\"id\" : \"a\" ,\n  \"v\"\t:\t[ 1 ] } ,\r\n 7 ]\n",
       {{"{\"id\" : \"a\" ,\n  \"v\"\t:\t[ 1 ] }",
         true,
         "a",
         {{"id", "\"a\"", S}, {"v", "[ 1 ]", A}}},
        {"7", false, {}, {}}}},
      // Only a string id counts, and the last one written.
      {R"([{"id":5},{"id":"a","id":"b"},{"id":"a","id":null},{"id":{"id":"x"}},["id","x"]])",
       {{R"({"id":5})", true, {}, {{"id", "5", S}}},
        {R"({"id":"a","id":"b"})", true, "b", {{"id", R"("a")", S}, {"id", R"("b")", S}}},
        {R"({"id":"a","id":null})", true, {}, {{"id", R"("a")", S}, {"id", "null", S}}},
        {R"({"id":{"id":"x"}})", true, {}, {{"id", R"({"id":"x"})", O}}},
        {R"(["id","x"])", false, {}, {}}}},
      // Keys and ids unescaped; strings with brackets and quotes inside.
      {R"([{"a\u0062":"}]\"","i\u0064":"\u0110\u1ec1 1","Đề":"Giáo án"}])",
       {{R"({"a\u0062":"}]\"","i\u0064":"\u0110\u1ec1 1","Đề":"Giáo án"})",
         true,
         "Đề 1",
         {{"ab", R"("}]\"")", S}, {"id", R"("\u0110\u1ec1 1")", S}, {"Đề", R"("Giáo án")", S}}}}},
      {R"([123456789012345678901234567890])", {{"123456789012345678901234567890", false, {}, {}}}},
      // Beyond the range of a double: kept as written.
      {R"([1e309, {"id":"d1","n":-2E+999,"v":[0e400]}, "1e309"])",
       {{"1e309", false, {}, {}},
        {R"({"id":"d1","n":-2E+999,"v":[0e400]})",
         true,
         "d1",
         {{"id", R"("d1")", S}, {"n", "-2E+999", S}, {"v", "[0e400]", A}}},
        {R"("1e309")", false, {}, {}}}},
      {"[" + std::string(400, '7') + "]", {{std::string(400, '7'), false, {}, {}}}},
      // Halves of surrogate pairs alone: kept as written; an id with one reads it as U+FFFD.
      {R"([{"id":"a\ud83d","t":"\udc00","k\ud800":1e309},"\ud800",{"i\u0064":"\uDC00b"}])",
       {{R"({"id":"a\ud83d","t":"\udc00","k\ud800":1e309})",
         true,
         "a\xEF\xBF\xBD",
         {{"id", R"("a\ud83d")", S}, {"t", R"("\udc00")", S}, {"k\xEF\xBF\xBD", "1e309", S}}},
        {R"("\ud800")", false, {}, {}},
        {R"({"i\u0064":"\uDC00b"})",
         true,
         "\xEF\xBF\xBD"
         "b",
         {{"id", R"("\uDC00b")", S}}}}},
  };
  // The checked scan and the one for stored values find the same.
  for (const Scan& scan : {checked, stored}) {
    // Each case runs with members and then without. The bare run expects the same elements with
    // their member lists emptied, so collecting members must not change an element's text, object
    // flag or id.
    for (const auto& c : cases) {
      auto list = scan(c.text, true);
      ASSERT_TRUE(list) << c.text << ": " << list.error().message;
      EXPECT_TRUE(list.value().array) << c.text;
      EXPECT_EQ(plain(list.value()), c.elements) << c.text;
      // Without members, the rest is the same.
      auto bare = scan(c.text, false);
      ASSERT_TRUE(bare);
      auto expected = c.elements;
      for (auto& e : expected) e.members.clear();
      EXPECT_EQ(plain(bare.value()), expected) << c.text;
    }
  }
}

// Valid JSON that is not an array still scans successfully, with array false and no elements, so a
// caller must check the flag and not only success.
TEST(JsonList, OtherValuesAreNoListAndBrokenTextFails) {
  for (const char* text : {"{}", R"({"a":[1]})", "null", "\"[1]\"", "0", "false", "1e309"}) {
    auto list = shell::scan_json_list(text);
    ASSERT_TRUE(list) << text;
    EXPECT_FALSE(list.value().array) << text;
    EXPECT_TRUE(list.value().elements.empty()) << text;
  }
  // Exactly kMaxJsonDepth nested arrays pass and one more fails. The expected message names 1000,
  // which ties this table to that value of the constant.
  const std::string over =
      std::string(shell::kMaxJsonDepth + 1, '[') + std::string(shell::kMaxJsonDepth + 1, ']');
  const std::string at_limit =
      std::string(shell::kMaxJsonDepth, '[') + std::string(shell::kMaxJsonDepth, ']');
  EXPECT_TRUE(shell::scan_json_list(at_limit));
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {"", "not valid JSON"},
      {"[1,", "not valid JSON"},
      {"[1,]", "not valid JSON"},
      {"[1] [2]", "not valid JSON"},
      {std::string("[1]\0[2]", 7), "not valid JSON"},
      {std::string("[\"a\0\"]", 6), "not valid JSON"},
      {"[1e309,]", "not valid JSON"},
      {"[1e309.5]", "not valid JSON"},
      {over, "nested deeper than 1000 levels"},
  };
  // Each broken text must fail with its exact message; a NUL between two values or inside a string
  // counts as invalid.
  for (const auto& c : cases) {
    auto list = shell::scan_json_list(c.text);
    ASSERT_FALSE(list) << c.text;
    EXPECT_EQ(list.error().message, c.why) << c.text;
  }
  // A stored value is never any of these; if one were, the stored scan stops, reads nothing
  // past the end and answers as the checked one.
  for (const char* text : {"{}", "null", "\"[1]\"", "false"}) {
    // On non-array text the stored scan answers as the checked one does: success, with array
    // false.
    auto list = shell::scan_stored_json_list(text);
    ASSERT_TRUE(list) << text;
    EXPECT_FALSE(list.value().array) << text;
  }
  // Texts cut short or malformed, among them an unclosed string and one whose closing quote is
  // escaped, must fail with "not valid JSON".
  for (std::string text :
       {"", "   ", "[", "[1,", "[1,]", "[1] [2]", "[\"a", "[\"a\\\"]", "[{\"id\"", "[{\"id\":}]",
        "[{\"id\" \"a\"}]", "[{\"a\":1,}]", "[[1,2]", "[{\"a\":[}]"}) {
    auto list = shell::scan_stored_json_list(text);
    ASSERT_FALSE(list) << text;
    EXPECT_EQ(list.error().message, "not valid JSON") << text;
  }
}

// Lists of random records whose strings hold what a skip by quotes could miss: escaped
// quotes, runs of backslashes, brackets; keys and ids with escapes.
TEST(JsonList, TheStoredScanFindsWhatTheCheckedOneFinds) {
  // The fixed seed makes all 400 rounds repeat the same way, so a failure can be reproduced.
  std::mt19937 random(20261215);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const char* pieces[] = {"a",   "\\\"", "\\\\",           "\\\\\\\"", "]", "}", "[{", "\\u0022",
                          "\\n", "Đề",   "\\ud83d\\ude00", "\\/",      ",", ":", " "};
  auto text = [&] {
    std::string s = "\"";
    for (int i = pick(6); i > 0; --i) s += pieces[pick(15)];
    return s + "\"";
  };
  const char* keys[] = {"\"id\"", "\"i\\u0064\"", "\"body\"", "\"questions\"", "\"x\"", "\"\\\"\""};
  // pick(3) yields 0 to 2, so a blank is "", " " or " \n"; the tab and the carriage return are
  // never used.
  auto blank = [&] { return std::string(" \n\t\r").substr(0, pick(3)); };
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    // At depth 3 or less any of seven choices may come: 4 is an array, and 5 and 6 are objects.
    // Deeper, only the scalars 0 to 3 come, which bounds the nesting.
    switch (depth > 3 ? pick(4) : pick(7)) {
      case 0:
        return text();
      case 1:
        // Integers from -1000 to 999, half of them followed by ".5e-3"; for example pick 1500
        // gives "500" or "500.5e-3".
        return std::to_string(pick(2000) - 1000) + (pick(2) ? ".5e-3" : "");
      case 2:
        return pick(2) ? "true" : "null";
      case 3:
        return "false";
      case 4: {
        std::string s = "[" + blank();
        // i counts down to 1, so every item but the last is followed by a comma and the array
        // stays valid.
        for (int i = pick(4); i > 0; --i) s += value(depth + 1) + blank() + (i > 1 ? "," : "");
        return s + "]";
      }
      default: {
        std::string s = "{" + blank();
        for (int i = pick(5); i > 0; --i) {
          s += std::string(keys[pick(6)]) + blank() + ":" + blank() + value(depth + 1) + blank();
          if (i > 1) s += "," + blank();
        }
        return s + "}";
      }
    }
  };
  // 400 random lists, each scanned with members and without.
  for (int round = 0; round < 400; ++round) {
    std::string list = blank() + "[" + blank();
    // A top-level list of up to five values, generated from depth 1.
    for (int i = pick(6); i > 0; --i) list += value(1) + blank() + (i > 1 ? "," + blank() : "");
    list += "]" + blank();
    for (bool members : {true, false}) {
      auto checked = shell::scan_json_list(list, members);
      ASSERT_TRUE(checked) << list << ": " << checked.error().message;
      // The skim itself, not the checked scan it falls back on.
      auto skimmed = shell::skim_stored_json_list(list, members);
      ASSERT_TRUE(skimmed) << list;
      // The skim must give exactly the checked scan's spans: texts, object flags, ids and members
      // alike.
      EXPECT_EQ(plain(*skimmed), plain(checked.value())) << list;
    }
  }
}

// One value has the blanks around it dropped from its text. An array or a string gets no id even
// when it holds "id", and a second value after the first fails.
TEST(JsonList, OneValueIsTakenApartAsAnElement) {
  auto entry = shell::scan_json_element(" {\"id\":\"x\",\"body\":{\"id\":\"y\"}}\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(plain(entry.value()), (Element{R"({"id":"x","body":{"id":"y"}})",
                                           true,
                                           "x",
                                           {{"id", R"("x")", S}, {"body", R"({"id":"y"})", O}}}));
  EXPECT_EQ(plain(shell::scan_json_element("[\"id\"]").value()),
            (Element{"[\"id\"]", false, {}, {}}));
  EXPECT_EQ(plain(shell::scan_json_element("\"id\"").value()), (Element{"\"id\"", false, {}, {}}));
  EXPECT_EQ(shell::scan_json_element("{} {}").error().message, "not valid JSON");
  // Inside a single element, a number beyond a double is kept as written, while a malformed one
  // such as "1e309." fails.
  EXPECT_EQ(
      plain(shell::scan_json_element(R"({"id":"x","n":1e309})").value()),
      (Element{R"({"id":"x","n":1e309})", true, "x", {{"id", R"("x")", S}, {"n", "1e309", S}}}));
  EXPECT_EQ(shell::scan_json_element(R"({"id":"x","n":1e309.})").error().message, "not valid JSON");
  // With members off the id is still read, and a lone high surrogate in it becomes U+FFFD; an
  // invalid escape such as \x fails instead.
  EXPECT_EQ(plain(shell::scan_json_element(R"({"id":"x\ud83d","t":"\ud83d"})", false).value()),
            (Element{R"({"id":"x\ud83d","t":"\ud83d"})", true, "x\xEF\xBF\xBD", {}}));
  EXPECT_EQ(shell::scan_json_element(R"({"id":"x\ud83d\x"})").error().message, "not valid JSON");
  // The third argument sets the depth limit: ten nested arrays pass at 10 and fail at 9, and the
  // message names the limit.
  const std::string deep = std::string(10, '[') + std::string(10, ']');
  EXPECT_TRUE(shell::scan_json_element(deep, true, 10));
  EXPECT_EQ(shell::scan_json_element(deep, true, 9).error().message, "nested deeper than 9 levels");
}

// In one list, "body" appears nested, inside an array element, twice in one object and with values
// of each kind.
TEST(JsonList, ViewsFindsAndPutsAreBuiltFromTheSpans) {
  const std::string text =
      R"([{"id":"a","body":{"x":[{"body":1}]},"tags":["t"],"body":"s","note":{}},7,)"
      R"(["body"],{"id":"b","body":[1,2]},{"id":"a"},{"id":5}])";
  auto list = shell::scan_json_list(text);
  ASSERT_TRUE(list);
  struct Case {
    shell::JsonKeySet omit;
    std::string view;
  } views[] = {
      {{}, text},
      {{"nothing"}, text},
      {{"body"},
       R"([{"id":"a","body":{},"tags":["t"],"body":"s","note":{}},7,)"
       R"(["body"],{"id":"b","body":[]},{"id":"a"},{"id":5}])"},
      {{"body", "tags", "id"},
       R"([{"id":"a","body":{},"tags":[],"body":"s","note":{}},7,)"
       R"(["body"],{"id":"b","body":[]},{"id":"a"},{"id":5}])"},
  };
  // The view is appended after what the buffer already holds, so "<" stays first. An omitted key
  // whose value is an object or array gets an empty one of the same kind. Scalars under omitted
  // keys, such as "body":"s" and the id string, stay, as do non-object elements such as ["body"].
  for (const auto& c : views) {
    std::string out = "<";
    shell::append_list_view(out, list.value(), c.omit);
    EXPECT_EQ(out, "<" + c.view);
  }
  std::string found;
  // The find writes an array of the elements whose string id equals the argument; the numeric id 5
  // does not match "5", so the result is "[]".
  shell::append_list_find(found, list.value(), "a");
  EXPECT_EQ(found, R"([{"id":"a","body":{"x":[{"body":1}]},"tags":["t"],"body":"s","note":{}},)"
                   R"({"id":"a"}])");
  found.clear();
  shell::append_list_find(found, list.value(), "5");
  EXPECT_EQ(found, "[]");

  std::string put;
  // Both elements with id "a" leave the list, and the new text takes the place of the first. Put
  // on an empty list gives a one-element array.
  shell::append_list_put(put, list.value(), R"({"id":"a","new":true})", "a");
  EXPECT_EQ(put, R"([{"id":"a","new":true},7,["body"],{"id":"b","body":[1,2]},{"id":5}])");
  put.clear();
  shell::append_list_put(put, shell::JsonList{}, R"({"id":"z"})", "z");
  EXPECT_EQ(put, R"([{"id":"z"}])");
}

// Prints how long a list of drafts of about 12 MB takes to scan; no limit is asserted.
TEST(JsonList, ScanTimeOfALargeList) {
  // Builds 200 drafts of 120 sections each. Every section's html holds 400 x's and an escaped
  // backslash, and every draft ends with a history entry of 2000 characters.
  std::string text = "[";
  for (int i = 0; i < 200; ++i) {
    if (i) text += ',';
    text += R"({"id":"d)" + std::to_string(i) + R"(","title":"Giáo án \"số\" )" +
            std::to_string(i) + R"(","updatedAt":1712345678901,"sections":[)";
    for (int s = 0; s < 120; ++s) {
      if (s) text += ',';
      text += R"({"heading":"Hoạt động )" + std::to_string(s) + R"(","html":")" +
              std::string(400, 'x') + R"(<p>Đạo hàm \\frac{a}{b}</p>","order":)" +
              std::to_string(s) + "}";
    }
    text += R"(],"history":[{"at":1,"text":")" + std::string(2000, 'h') + R"("}]})";
  }
  text += "]";
  // Times each scan with members and without; only the element count is asserted, and the
  // milliseconds are only printed.
  for (auto [name, scan] : {std::pair{"checked", checked}, std::pair{"stored", stored}}) {
    for (bool members : {true, false}) {
      auto start = std::chrono::steady_clock::now();
      auto list = scan(text, members);
      auto took = std::chrono::steady_clock::now() - start;
      ASSERT_TRUE(list);
      EXPECT_EQ(list.value().elements.size(), 200u);
      std::printf("%s scan of %.1f MB (%s): %.1f ms\n", name, text.size() / 1e6,
                  members ? "with members" : "ids only",
                  std::chrono::duration<double, std::milli>(took).count());
    }
  }
}
