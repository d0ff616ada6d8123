// SPDX-License-Identifier: BSD-2-Clause
#include "readers/charset.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "failure.h"
#include "text_rules.h"

// iconv's descriptor for converting from a character set to UTF-8,
// closed with it.
struct converter {
  explicit converter(const std::string &charset) : cd(iconv_open("UTF-8", charset.c_str())) {}
  ~converter() {
    if (opened()) iconv_close(cd);
  }
  converter(const converter &) = delete;
  converter &operator=(const converter &) = delete;
  bool opened() const { return cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd;
};

namespace {

const std::string_view kUtf8Mark = "\xEF\xBB\xBF";
const char *const kWindows1252 = "Windows-1252";
const char *const kRemedy = "; --charset names the file's character set";

// How many bytes of the input are read at a time, at the least.
constexpr std::size_t kPiece = 1 << 20;

// The length of the UTF-8 sequence that starts at s[at] when it is valid
// (no overlong form, no surrogate, nothing beyond U+10FFFF), else 0.
std::size_t utf8_sequence(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(at);
  std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || at + size > s.size()) return 0;
  for (std::size_t i = 1; i < size; i++)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // a surrogate
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
  return size;
}

// Whether the 32 bytes at p are all ASCII.
bool ascii_32(const char *p) {
  std::uint64_t words[4];
  std::memcpy(words, p, sizeof words);
  return ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0;
}

// Where s stops being valid UTF-8, or npos if it is valid throughout;
// sets *ascii to false where it holds more than ASCII before that. The
// ASCII of most files is passed over 32 bytes at a time.
std::size_t first_invalid_utf8(std::string_view s, bool *ascii) {
  std::size_t at = 0;
  while (at < s.size()) {
    if (at + 32 <= s.size() && ascii_32(s.data() + at)) {
      at += 32;
    } else if (static_cast<unsigned char>(s[at]) < 0x80) {
      at++;
    } else {
      std::size_t size = utf8_sequence(s, at);
      if (size == 0) return at;
      *ascii = false;
      at += size;
    }
  }
  return std::string_view::npos;
}

// Whether the bytes at the end of raw from at may be the start of a UTF-8
// sequence that the next bytes complete.
bool may_go_on(std::string_view raw, std::size_t at) {
  unsigned char lead = static_cast<unsigned char>(raw[at]);
  std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return lead >= 0xC2 && lead <= 0xF4 && raw.size() - at < size;
}

// Whether bytes look like UTF-16 that lacks its byte order mark: a NUL
// beside the first character.
bool looks_like_utf16(std::string_view bytes) {
  return bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0');
}

// "byte 0x81".
std::string byte_named(char c) {
  char shown[16];
  std::snprintf(shown, sizeof shown, "byte 0x%02X", static_cast<unsigned char>(c));
  return shown;
}

// Fails with "NAME:LINE: reason", LINE being that of the end of text.
bool fail_at_end(const utf8_reader &r, const std::string &text, long lines_before,
                 const std::string &reason, std::string *err) {
  return fail_at(err, r.name, lines_before + line_number_at(text, text.size()), reason);
}

// Reads up to size more bytes of the input into r->raw, a step at a
// time, so that a small file costs no more room than it takes.
void read_raw(utf8_reader *r, std::size_t size) {
  char step[1 << 16];
  while (size > 0 && !r->input_ended) {
    std::size_t wanted = std::min(size, sizeof step);
    r->in.read(step, static_cast<std::streamsize>(wanted));
    std::size_t got = static_cast<std::size_t>(r->in.gcount());
    r->raw.append(step, got);
    size -= got;
    if (got < wanted) r->input_ended = true;
  }
}

// Starts converting from charset; false with the error if iconv cannot.
bool convert_from(utf8_reader *r, const std::string &charset, std::string *err) {
  r->from = std::make_unique<converter>(charset);
  r->mode = utf8_reader::mode::converting;
  return r->from->opened() || fail_at(err, r->name, 0, "no character set is named " + charset);
}

// Chooses how to read the file from its first bytes: the character set
// given, a byte order mark, or UTF-8.
bool decide(utf8_reader *r, std::string *err) {
  std::string_view raw = r->raw;
  if (!r->charset.empty()) return convert_from(r, r->charset, err);
  if (starts_with_utf16_mark(raw)) {
    bool little = raw[0] == '\xFF';
    r->raw.erase(0, 2);
    return convert_from(r, little ? "UTF-16LE" : "UTF-16BE", err);
  }
  if (looks_like_utf16(raw))
    return fail_at(err, r->name, 1,
                   "contains a NUL byte: it looks like UTF-16 without a byte order mark; "
                   "--charset utf-16le or utf-16be reads it");
  r->marked = raw.substr(0, 3) == kUtf8Mark;
  r->mode = utf8_reader::mode::utf8;
  return true;
}

// Converts r->raw with iconv onto the end of *text, keeping a character
// cut at the end of the bytes read for the next piece.
bool convert_raw(utf8_reader *r, long lines_before, std::string *text, std::string *err) {
  char *in = r->raw.data();
  std::size_t in_left = r->raw.size(), done = text->size();
  bool flushing = false;
  for (;;) {
    text->resize(std::max(text->size(), done + in_left + in_left / 2 + 16));
    char *to = text->data() + done;
    std::size_t out_left = text->size() - done;
    std::size_t result = flushing ? iconv(r->from->cd, nullptr, nullptr, &to, &out_left)
                                  : iconv(r->from->cd, &in, &in_left, &to, &out_left);
    int error = errno;
    done = text->size() - out_left;
    if (result == static_cast<std::size_t>(-1) && error == E2BIG) {
      text->resize(text->size() * 2);
      continue;
    }
    text->resize(done);
    if (result != static_cast<std::size_t>(-1) && !flushing && r->input_ended) {
      flushing = true;
      continue;
    }
    if (result != static_cast<std::size_t>(-1) || (error == EINVAL && !r->input_ended)) break;
    std::string what = r->guessed != nullptr
                           ? "neither UTF-8 nor Windows-1252"
                           : "not " + (r->charset.empty() ? std::string("UTF-16") : r->charset);
    std::string why = error == EINVAL ? "it ends inside a character" : byte_named(*in);
    return fail_at_end(*r, *text, lines_before,
                       what + " (" + why + ")" + (r->charset.empty() ? kRemedy : ""), err);
  }
  r->raw.erase(0, r->raw.size() - in_left);
  return true;
}

// Moves the valid UTF-8 of r->raw onto the end of *text, keeping a
// sequence cut at the end of the bytes read for the next piece. Where it
// is not UTF-8 and all before was ASCII, turns to Windows-1252.
bool take_utf8(utf8_reader *r, long lines_before, std::string *text, std::string *err) {
  std::string_view raw = r->raw;
  bool ascii = r->ascii;
  std::size_t bad = first_invalid_utf8(raw, &ascii);
  bool cut = bad != std::string_view::npos && !r->input_ended && may_go_on(raw, bad);
  std::size_t good = bad == std::string_view::npos ? raw.size() : bad;
  text->append(raw.substr(0, good));
  r->ascii = ascii;
  r->raw.erase(0, good);
  if (bad == std::string_view::npos || cut) return true;
  if (r->marked || !r->ascii)
    return fail_at_end(
        *r, *text, lines_before,
        "not UTF-8 (" + byte_named(r->raw[0]) + "), though " +
            (r->marked ? "it begins with UTF-8's byte order mark" : "the text before it is") +
            kRemedy,
        err);
  r->guessed = kWindows1252;
  return convert_from(r, kWindows1252, err) && convert_raw(r, lines_before, text, err);
}

}  // namespace

utf8_reader::utf8_reader(std::istream &in, const std::string &charset, const std::string &name)
    : in(in), charset(charset), name(name) {}

utf8_reader::~utf8_reader() = default;

bool is_known_charset(const std::string &name) { return converter(name).opened(); }

bool starts_with_utf16_mark(std::string_view bytes) {
  return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

bool read_utf8(utf8_reader *r, std::size_t least, long lines_before, std::string *text,
               std::string *err) {
  std::size_t wanted = text->size() + least;
  while (!r->ended && text->size() < wanted) {
    std::size_t from = text->size();
    read_raw(r, std::max(least, kPiece));
    if (r->mode == utf8_reader::mode::undecided) {
      if (r->raw.size() < 4 && !r->input_ended) continue;
      if (!decide(r, err)) return false;
    }
    bool taken = r->mode == utf8_reader::mode::utf8 ? take_utf8(r, lines_before, text, err)
                                                    : convert_raw(r, lines_before, text, err);
    if (!taken) return false;
    if (r->at_start && text->size() > from) {
      if (std::string_view(*text).substr(from, 3) == kUtf8Mark) text->erase(from, 3);
      r->at_start = text->size() == from;
    }
    r->ended = r->input_ended && r->raw.empty();
  }
  return true;
}
