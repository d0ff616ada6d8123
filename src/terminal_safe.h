// SPDX-License-Identifier: BSD-2-Clause
// Text from a database shown on a terminal: control characters could
// retitle the window, clear the screen or forge a line, so they are shown
// as '?', as ls does.
#pragma once

#include <cstdio>
#include <string>

// Whether out is a terminal, where control characters must not reach.
bool is_terminal(FILE *out);

// text with each control character replaced by '?': C0 but tab, DEL, and
// C1, whether a raw byte or encoded in UTF-8. Other bytes, valid UTF-8 or
// not, are kept.
std::string terminal_safe(const std::string &text);
