/*
 * Checks and repairs UTF-8, converts UTF-16 bytes to UTF-8, and counts UTF-16 units. sequence_at
 * classifies the sequence at one offset. valid_utf8 and lossy_utf8 walk the input by the length it
 * returns: the first stops at any ill-formed part, the second replaces each with U+FFFD.
 * lossy_utf16 decodes two-byte units and pairs surrogates, and append_utf8 encodes the resulting
 * code points.
 */
#include "lib/utf8.h"

namespace app {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed sequence at `i`, or, negated, of its longest ill-formed start
// (at least 1): the part that one U+FFFD stands for.
long sequence_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t need = 0;
  // lo and hi bound only the first continuation byte and reset to 80..BF after it; for example, E0
  // 80 80 (overlong) stops at the first 80 because E0 needs A0..BF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;  // no surrogates
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;  // nothing past U+10FFFF
  } else {
    // C0, C1, F5..FF and stray continuation bytes 80..BF never start a sequence, so each is one
    // ill-formed byte.
    return -1;
  }
  std::size_t got = 0;
  for (std::size_t j = i + 1; got < need && j < s.size(); ++j, ++got) {
    auto c = static_cast<unsigned char>(s[j]);
    if (c < lo || c > hi) break;
    lo = 0x80, hi = 0xBF;
  }
  // For E1 80 41, got is 1 and the result is -2: E1 80 become one U+FFFD and 41 is read afresh.
  return got == need ? static_cast<long>(need + 1) : -static_cast<long>(got + 1);
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    long n = sequence_at(bytes, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes, std::size_t* replaced) {
  std::size_t count = 0;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    long n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append(kReplacement);
      ++count;
      i += static_cast<std::size_t>(-n);
    }
  }
  if (replaced) *replaced = count;
  return out;
}

namespace {

// Callers pass only values up to 0x10FFFF that are not surrogates.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string lossy_utf16(std::string_view bytes, bool big_endian, std::size_t* replaced) {
  std::size_t count = 0;
  auto unit = [&](std::size_t i) -> char32_t {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (a << 8) | b : (b << 8) | a;
  };
  std::string out;
  // One two-byte unit yields at most three UTF-8 bytes.
  out.reserve(bytes.size() * 3 / 2);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    // A high surrogate pairs only if a whole next unit exists; D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low unit here; the loop step skips the high one.
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      out.append(kReplacement);
      ++count;
    } else {
      append_utf8(out, u);
    }
  }
  // An odd byte count leaves one lone last byte.
  if (i < bytes.size()) {
    out.append(kReplacement);
    ++count;
  }
  if (replaced) *replaced = count;
  return out;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if (b >= 0xF0) ++units;           // beyond U+FFFF: a surrogate pair
  }
  return units;
}

}  // namespace app
