// SPDX-License-Identifier: BSD-2-Clause
#include "terminal_safe.h"

#include <unistd.h>

namespace {

bool in(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The length of the valid UTF-8 sequence of two to four bytes that starts
// at text[i], or 0 if none does there.
std::size_t utf8_length(const std::string &text, std::size_t i) {
  auto at = [&](std::size_t k) -> unsigned char {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  unsigned char lead = at(0);
  // The range of the second byte, which also excludes overlong forms and
  // surrogates; the bytes after it are plain continuation bytes.
  std::size_t length;
  unsigned char low = 0x80, high = 0xbf;
  if (in(lead, 0xc2, 0xdf)) length = 2;
  else if (lead == 0xe0) length = 3, low = 0xa0;
  else if (lead == 0xed) length = 3, high = 0x9f;
  else if (in(lead, 0xe1, 0xef)) length = 3;
  else if (lead == 0xf0) length = 4, low = 0x90;
  else if (lead == 0xf4) length = 4, high = 0x8f;
  else if (in(lead, 0xf1, 0xf3)) length = 4;
  else return 0;
  if (!in(at(1), low, high)) return 0;
  for (std::size_t k = 2; k < length; k++)
    if (!in(at(k), 0x80, 0xbf)) return 0;
  return length;
}

}  // namespace

bool is_terminal(FILE *out) { return isatty(fileno(out)) == 1; }

std::string terminal_safe(const std::string &text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c >= 0x80 ? utf8_length(text, i) : 0;
    if (length > 0) {
      // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
      bool c1 = c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
      if (c1) shown += '?';
      else shown.append(text, i, length);
      i += length;
      continue;
    }
    bool control = (c < 0x20 && c != '\t') || c == 0x7f || in(c, 0x80, 0x9f);
    shown += control ? '?' : static_cast<char>(c);
    i++;
  }
  return shown;
}
