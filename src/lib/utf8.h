#pragma once
// UTF-8 checks for bytes that come from outside the program (sockets, the credential
// store). Platform-free; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view bytes);

// `bytes` with each ill-formed part replaced by U+FFFD (the maximal-subpart rule); how many
// were replaced goes to `replaced` when given.
std::string lossy_utf8(std::string_view bytes, std::size_t* replaced = nullptr);

// UTF-16 bytes (`big_endian` or little) as UTF-8; a lone surrogate or an odd last byte
// becomes U+FFFD, counted in `replaced` when given.
std::string lossy_utf16(std::string_view bytes, bool big_endian, std::size_t* replaced = nullptr);

// UTF-16 code units of valid UTF-8 text.
std::size_t utf16_length(std::string_view utf8);

}  // namespace app
