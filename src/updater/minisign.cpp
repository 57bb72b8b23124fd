/*
 * Parses a minisign public key and checks signature files with libsodium, both given as the base64
 * of the file's text. A key line decodes to 42 bytes: a two-byte algorithm tag, an eight-byte key
 * id and a 32-byte Ed25519 key. A signature file's four lines are an untrusted comment, the
 * signature (tag, key id, 64 bytes), the trusted comment, and a global signature over the
 * signature and comment. Checks run in this order: key id, signature of the bytes, global
 * signature, then the comment's version and file fields.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "updater/failure.h"

namespace app::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

shell::Error refuse(const std::string& why) {
  return failure(FailureKind::Signature, "chữ ký minisign bị từ chối: " + why);
}

// sodium_init runs once per process through this static. A failure is remembered, and every later
// key or signature is then refused.
bool ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Standard base64, with surrounding blanks and line breaks ignored.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out) {
  // The text length is an upper bound on the decoded size. The vector is shrunk to the decoded
  // length afterwards.
  out.assign(text.size(), 0);
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n\t", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  out.resize(len);
  return true;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // CRLF text gives the same lines as LF text, and a final newline adds no empty last line. For
    // example, "a\r\n" gives just "a".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view without_v(std::string_view version) {
  if (!version.empty() && (version[0] == 'v' || version[0] == 'V')) version.remove_prefix(1);
  return version;
}

// The value of the field `name` in a tab-separated trusted comment, if it has one.
std::optional<std::string_view> comment_field(std::string_view comment, std::string_view name) {
  while (true) {
    auto tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    // The name must be followed directly by a colon, so "version" does not match a field
    // "versions:1". For "version:0.3.0" this returns "0.3.0". The first match wins.
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':') {
      return field.substr(name.size() + 1);
    }
    if (tab == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

}  // namespace

shell::Result<PublicKey> parse_public_key(std::string_view base64_key_file) {
  if (!ready()) return refuse("libsodium không khởi tạo được");
  std::vector<std::uint8_t> file;
  if (base64_key_file.empty() || !decode_base64(base64_key_file, file)) {
    return refuse("khóa công khai không đọc được (không phải base64)");
  }
  std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  std::string_view key_line;
  for (std::string_view line : lines_of(text)) {
    // Only the first line that is neither blank nor a comment is taken as the key line. If that
    // line is malformed, the key is refused rather than skipped.
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    key_line = line;
    break;
  }
  std::vector<std::uint8_t> raw;
  if (key_line.empty() || !decode_base64(key_line, raw) || raw.size() != 42) {
    return refuse("khóa công khai không đọc được");
  }
  if (raw[0] != 'E' || raw[1] != 'd') return refuse("khóa công khai không phải Ed25519");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

shell::Result<VerifiedBytes> verify_signature(const PublicKey& key,
                                              std::string_view base64_signature_file,
                                              std::string bytes, const SignedFor& signed_for) {
  if (!ready()) return refuse("libsodium không khởi tạo được");
  std::vector<std::uint8_t> file;
  // Tested before decoding, so a blank signature gets its own refusal text.
  if (base64_signature_file.find_first_not_of(" \r\n\t") == std::string_view::npos) {
    return refuse("bản cập nhật không có chữ ký");
  }
  if (!decode_base64(base64_signature_file, file)) return refuse("chữ ký không phải base64");
  std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  auto lines = lines_of(text);
  // Lines after the fourth are not read.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return refuse("tệp chữ ký sai dạng");
  }
  std::vector<std::uint8_t> sig, global;
  if (!decode_base64(lines[1], sig) || sig.size() != 74) return refuse("chữ ký sai dạng");
  if (!decode_base64(lines[3], global) || global.size() != crypto_sign_BYTES) {
    return refuse("chữ ký của lời chú tin cậy sai dạng");
  }
  // The key id is compared before any cryptography, so a file signed with another key gets a
  // distinct refusal.
  if (std::memcmp(sig.data() + 2, key.key_id.data(), 8) != 0) {
    return refuse("chữ ký làm bằng một khóa khác");
  }
  const std::uint8_t* signature = sig.data() + 10;

  bool ok = false;
  if (sig[0] == 'E' && sig[1] == 'd') {
    ok =
        crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size(), key.key.data()) == 0;
  } else if (sig[0] == 'E' && sig[1] == 'D') {
    // The digest is unkeyed BLAKE2b with the maximum 64-byte output, and that digest is what the
    // "ED" form signs.
    std::uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data()) == 0;
  } else {
    return refuse("thuật toán chữ ký không biết");
  }
  if (!ok) return refuse("chữ ký không khớp với tệp");

  // The trusted comment is signed together with the signature; a forged one is a refusal too.
  std::string_view comment = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 signature bytes followed by the comment without its
  // "trusted comment: " prefix. A comment copied from another signature therefore fails here.
  std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return refuse("lời chú tin cậy không khớp chữ ký");
  }
  // Signed for exactly this version and file, not just by the key.
  auto version = comment_field(comment, "version");
  // Both sides lose a leading v, so "v0.3.0" in the comment matches a feed version of "0.3.0".
  if (!version || without_v(*version) != without_v(signed_for.version)) {
    return refuse("lời chú tin cậy không ghi phiên bản " + signed_for.version);
  }
  auto file_name = comment_field(comment, "file");
  // The file name must match exactly, with no case folding and no path handling.
  if (!file_name || *file_name != signed_for.file) {
    return refuse("lời chú tin cậy không ghi tệp " + signed_for.file);
  }
  return VerifiedBytes(std::move(bytes));
}

}  // namespace app::updater
