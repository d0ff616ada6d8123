// SPDX-License-Identifier: BSD-2-Clause
// The expression of a #if or #elif in a calendar file, evaluated as the C
// preprocessor evaluates it.
#pragma once

#include <string>
#include <string_view>

#include "calendar/macros.h"

// How deep parentheses, unary operators and ?: may nest in one
// expression: the evaluator recurses for each.
constexpr int kDeepestCondition = 256;

// Evaluates the expression of directive ("#if" or "#elif"): "defined
// NAME" and "defined(NAME)", then macros replaced, other names 0; decimal,
// octal and hexadecimal numbers and character constants ('a', '\n',
// '\101', '\x41'); C's unary, binary and ?: operators with their
// precedence, && || and ?: evaluating only what they need. Sets *holds to
// whether it is not 0. False with the reason in *why: "division by zero
// in #if", "#if nested too deeply" (parentheses, unary operators and ?:
// beyond kDeepestCondition), the macros' reason when they grow too far,
// or "cannot read this #if" for anything else.
bool evaluate_condition(std::string_view directive, std::string_view expression,
                        macro_table *macros, bool *holds, std::string *why);
