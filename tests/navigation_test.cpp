/*
 * Checks that shell::is_own_origin accepts only URIs whose scheme and host match the given origin
 * exactly, with a case-sensitive scheme, no host suffix, no port and no other scheme, while any
 * path, query or fragment after it is allowed. uri_path returns just the path, dropping query and
 * fragment, and reads an empty path as "/".
 */
#include "shell/navigation.h"

#include <gtest/gtest.h>

TEST(Navigation, OnlyTheApplicationsOwnOriginLoadsInTheWindow) {
  struct Case {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"mentaro://localhost/index.html", true},
      {"mentaro://localhost/", true},
      {"mentaro://localhost", true},
      {"mentaro://localhost/#/giao-an", true},
      {"mentaro://localhost?x=1", true},
      {"mentaro://localhost.evil.example/", false},
      {"mentaro://localhost:8080/", false},
      {"mentaro://other/index.html", false},
      {"https://example.com/", false},
      {"http://127.0.0.1:8000/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"javascript:alert(1)", false},
      {"MENTARO://localhost/", false},
  };
  for (const auto& c : cases) {
    // The origin is passed in, and each failing URI is printed.
    EXPECT_EQ(shell::is_own_origin(c.uri, "mentaro://localhost"), c.allowed) << c.uri;
  }
}

TEST(Navigation, PathDropsQueryAndFragment) {
  EXPECT_EQ(shell::uri_path("mentaro://localhost/assets/a.js?v=1", "mentaro://localhost"),
            "/assets/a.js");
  EXPECT_EQ(shell::uri_path("mentaro://localhost#/x", "mentaro://localhost"), "/");
  EXPECT_EQ(shell::uri_path("mentaro://localhost/index.html#/", "mentaro://localhost"),
            "/index.html");
}
