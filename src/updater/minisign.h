#pragma once
// Minisign signatures, checked with libsodium: the legacy form "Ed" signs the file itself,
// the pre-hashed form "ED" signs its BLAKE2b-512 digest. Both carry a trusted comment
// signed together with the signature. Every refusal is headed by the signature kind
// (failure.h) and names minisign.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace app::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the configuration holds it: the standard base64 of the
// two-line public key file (a comment line, then the key line).
shell::Result<PublicKey> parse_public_key(std::string_view base64_key_file);

// What a signature must have been made for: the version the feed offers and the name of
// the file at its address. The trusted comment names both, as tab-separated fields
// ("version:0.3.0<TAB>file:tavira-ai_0.3.0_linux-x86_64"), so an older program signed with
// the key cannot be offered as a newer version or under another name.
struct SignedFor {
  std::string version;
  std::string file;
};

// Bytes whose signature has been checked. Only `verify_signature` makes one, so whatever
// takes a VerifiedBytes cannot be handed bytes that were never checked.
class VerifiedBytes {
 public:
  const std::string& bytes() const { return bytes_; }

 private:
  explicit VerifiedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
  friend shell::Result<VerifiedBytes> verify_signature(const PublicKey&, std::string_view,
                                                       std::string, const SignedFor&);
};

// Checks `bytes` against `base64_signature_file` (the standard base64 of the signature
// file's text, as the update feed carries it). A missing or malformed signature, another
// key, an unknown algorithm, a mismatch, or a trusted comment that does not name `signed_for`
// is a refusal.
shell::Result<VerifiedBytes> verify_signature(const PublicKey& key,
                                              std::string_view base64_signature_file,
                                              std::string bytes, const SignedFor& signed_for);

}  // namespace app::updater
