#include "shell/page_json.h"

#include <gtest/gtest.h>

TEST(PageJson, LoneSurrogateHalvesBecomeReplacementCharacters) {
  struct Case {
    const char* text;
    const char* value;  // the "v" member, as UTF-8
  } cases[] = {
      {R"({"v":"a\ud800b"})",
       "a\xef\xbf\xbd"
       "b"},
      {R"({"v":"\udc00"})", "\xef\xbf\xbd"},
      {R"({"v":"\ud83d\ude00"})", "\xf0\x9f\x98\x80"},  // a whole pair stays
      {R"({"v":"\ud83d\ud83d\ude00"})", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {R"({"v":"\\ud800"})", "\\ud800"},  // an escaped backslash
      {R"({"v":"\u00e1\n"})", "\xc3\xa1\n"},
      {"{\"v\":\"Đề\"}", "Đề"},
  };
  for (const auto& c : cases) {
    auto parsed = shell::parse_page_json(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ((*parsed)["v"].get<std::string>(), c.value) << c.text;
  }
}

TEST(PageJson, TextThatIsNotJsonIsRefused) {
  for (const char* bad : {"", "{", R"({"v":"\u12"})", R"({"v":"x"} tail)", "\\"}) {
    EXPECT_FALSE(shell::parse_page_json(bad)) << bad;
  }
}
