// SPDX-License-Identifier: BSD-2-Clause
// The expression of a #if or #elif in a calendar file, evaluated as the C
// preprocessor evaluates it.
#pragma once

#include <string>
#include <string_view>

#include "calendar/macros.h"

// Evaluates expression: "defined NAME" and "defined(NAME)", then macros
// replaced, other names 0; decimal, octal and hexadecimal numbers and
// character constants; C's unary, binary and ?: operators with their
// precedence, && || and ?: evaluating only what they need. Sets *holds to
// whether it is not 0. False when it cannot be read (a syntax error,
// division by zero, nesting beyond 256), with *why empty, or when its
// macros grow too far, with the reason in *why.
bool evaluate_condition(std::string_view expression, macro_table *macros, bool *holds,
                        std::string *why);
