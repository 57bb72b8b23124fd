/*
 * Ranks two semantic versions by major, minor and patch, then by pre-release tag. A tag is split
 * on dots, and the pieces are compared pair by pair with compare_identifier. When every shared
 * piece is equal, the tag with fewer pieces ranks lower.
 */
#include "updater/version.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace app::updater {

namespace {

// Splits on every dot and keeps empty pieces, so "alpha..1" gives "alpha", "", "1". The views
// point into the caller's string, so that string must outlive the result.
std::vector<std::string_view> identifiers(std::string_view pre) {
  std::vector<std::string_view> parts;
  while (true) {
    auto dot = pre.find('.');
    parts.push_back(pre.substr(0, dot));
    if (dot == std::string_view::npos) break;
    pre.remove_prefix(dot + 1);
  }
  return parts;
}

bool numeric(std::string_view id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numeric identifiers compare as numbers (without overflow: by length, then digits) and
// rank below alphanumeric ones; alphanumeric ones compare as ASCII text.
int compare_identifier(std::string_view a, std::string_view b) {
  bool an = numeric(a), bn = numeric(b);
  if (an && bn) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    // Leading zeros are stripped first, keeping one digit, so "010" against "9" becomes "10"
    // against "9" and the longer one wins: 1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  // A mix of numeric and text ranks the numeric one lower, so "1" ranks below "alpha".
  if (an != bn) return an ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int compare_versions(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() == b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;  // a release ranks above its pre-releases
  }
  auto ia = identifiers(a.pre), ib = identifiers(b.pre);
  for (std::size_t i = 0; i < std::min(ia.size(), ib.size()); ++i) {
    if (int c = compare_identifier(ia[i], ib[i]); c != 0) return c;
  }
  // "beta.1" against "beta.1.2" matches on both shared pieces, so the shorter tag ranks lower and
  // the result is -1.
  if (ia.size() == ib.size()) return 0;
  return ia.size() < ib.size() ? -1 : 1;
}

}  // namespace app::updater
