// SPDX-License-Identifier: BSD-2-Clause
#include "terminal_safe.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

bool in(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The length of the valid UTF-8 sequence of two to four bytes that starts
// at text[i], or 0 if none does there.
std::size_t utf8_length(const std::string &text, std::size_t i) {
  auto at = [&](std::size_t k) -> unsigned char {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  unsigned char lead = at(0);
  // The range of the second byte, which also excludes overlong forms,
  // surrogates and code points beyond U+10FFFF; the bytes after it are
  // plain continuation bytes.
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

// A C0 control but tab, or DEL.
bool c0_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// The character at text[i]: how many bytes it takes, and whether it is
// shown as it is or as one '?'.
struct character {
  std::size_t length;
  bool shown;
};

character character_at(const std::string &text, std::size_t i, charset set) {
  auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {1, !c0_control(c)};
  if (set == charset::eight_bit) return {1, !in(c, 0x80, 0x9f)};
  std::size_t length = utf8_length(text, i);
  if (length == 0) return {1, false};
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  bool c1 = c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
  return {length, !c1};
}

// Hands text to put as terminal_safe shows it, in order: each run of
// characters shown as they are in one piece, and a '?' for each other.
// Stops at the first put that returns false; returns whether all did.
template <class Put>
bool show(const std::string &text, charset set, Put put) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    character c = character_at(text, i, set);
    if (!c.shown) {
      if (!put(text.data() + run, i - run) || !put("?", 1)) return false;
      run = i + c.length;
    }
    i += c.length;
  }
  return put(text.data() + run, text.size() - run);
}

// Whether a locale's name says that its codeset is UTF-8: the part
// between '.' and '@' is "UTF-8" in any case, with or without the hyphen.
bool names_utf8(const char *locale) {
  const char *dot = std::strchr(locale, '.');
  if (dot == nullptr) return false;
  std::string codeset;
  for (const char *p = dot + 1; *p != '\0' && *p != '@'; p++)
    if (*p != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return codeset == "utf8";
}

}  // namespace

bool is_terminal(FILE *out) { return isatty(fileno(out)) == 1; }

std::string safe_for(FILE *out, const std::string &text) {
  return is_terminal(out) ? terminal_safe(text, terminal_charset()) : text;
}

charset terminal_charset() {
  for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *locale = std::getenv(name);
    if (locale != nullptr && *locale != '\0')
      return names_utf8(locale) ? charset::utf8 : charset::eight_bit;
  }
  return charset::eight_bit;
}

std::string terminal_safe(const std::string &text, charset set) {
  std::string shown;
  shown.reserve(text.size());
  show(text, set, [&](const char *bytes, std::size_t n) {
    shown.append(bytes, n);
    return true;
  });
  return shown;
}

bool write_terminal_safe(FILE *out, const std::string &text, charset set) {
  return show(text, set,
              [&](const char *bytes, std::size_t n) { return std::fwrite(bytes, 1, n, out) == n; });
}
