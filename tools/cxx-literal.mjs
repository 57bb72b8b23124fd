// A C++ string literal holding the UTF-8 bytes of `text`; bytes outside printable
// ASCII become three-digit octal escapes, which cannot run into the next character.
export function cxxString(text) {
  let out = '"';
  for (const b of Buffer.from(String(text), 'utf8')) {
    if (b === 0x22 || b === 0x5c) out += '\\' + String.fromCharCode(b);
    else if (b >= 0x20 && b < 0x7f && b !== 0x3f) out += String.fromCharCode(b);
    else out += '\\' + b.toString(8).padStart(3, '0');
  }
  return out + '"';
}
