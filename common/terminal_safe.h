// SPDX-License-Identifier: BSD-2-Clause
// Text from a database shown on a terminal: control characters could
// retitle the window, clear the screen or forge a line, so they are shown
// as '?', as ls does. What counts as one depends on the terminal's
// character set.
#pragma once

#include <cstdio>
#include <string>

// The character sets a terminal is written in, as far as control
// characters go.
enum class charset {
  utf8,       // UTF-8: C1 controls are two bytes, other bytes 0x80-0x9F are no character
  eight_bit,  // any other: every byte 0x80-0x9F is a C1 control
};

// Whether out is a terminal, where control characters must not reach.
bool is_terminal(FILE *out);

// The character set of the locale that the environment names for
// characters (LC_ALL, else LC_CTYPE, else LANG): UTF-8 when the name's
// codeset says so, as in "en_US.UTF-8" or "C.utf8", else eight_bit.
// Reads only the environment, so that no locale files are loaded.
charset terminal_charset();

// text with each control character replaced by '?': C0 but tab, DEL and
// C1. On a UTF-8 terminal valid UTF-8 is kept and every byte that is not
// part of it (a stray continuation byte, an overlong form, a code point
// beyond U+10FFFF or a surrogate, a cut sequence) is a '?' as well; on an
// 8-bit terminal all other bytes are kept.
std::string terminal_safe(const std::string &text, charset set);

// text as it may be written to out: made terminal_safe in the terminal's
// character set when out is a terminal, else as it is.
std::string safe_for(FILE *out, const std::string &text);

// Writes text to out as terminal_safe shows it, without making a copy of
// it. Returns false if a write failed.
bool write_terminal_safe(FILE *out, const std::string &text, charset set);
