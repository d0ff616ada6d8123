// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/condition.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "failure.h"
#include "text_rules.h"

namespace {

// Replaces "defined NAME" and "defined ( NAME )" in expression with 1 or 0,
// before macros are replaced. False if one names nothing.
bool resolve_defined(std::string_view expression, const macro_table &macros, std::string *out) {
  for (std::size_t at = 0; at < expression.size();) {
    std::size_t length = name_length(expression, at);
    if (length == 0) {
      *out += expression[at++];
      continue;
    }
    std::string_view name = expression.substr(at, length);
    at += length;
    if (name != "defined") {
      *out += name;
      continue;
    }
    at = skip_blanks(expression, at);
    bool parenthesized = at < expression.size() && expression[at] == '(';
    if (parenthesized) at++;
    at = skip_blanks(expression, at);
    std::size_t operand = name_length(expression, at);
    if (operand == 0) return false;
    *out += is_defined(macros, expression.substr(at, operand)) ? " 1 " : " 0 ";
    at += operand;
    at = skip_blanks(expression, at);
    if (parenthesized && (at == expression.size() || expression[at++] != ')')) return false;
  }
  return true;
}

// The binary operators, longest first, and how tightly each binds.
struct binary_operator {
  const char *text;
  int precedence;
};
const binary_operator kBinary[] = {{"||", 1}, {"&&", 2}, {"==", 6}, {"!=", 6}, {"<=", 7},
                                   {">=", 7}, {"<<", 8}, {">>", 8}, {"|", 3},  {"^", 4},
                                   {"&", 5},  {"<", 7},  {">", 7},  {"+", 9},  {"-", 9},
                                   {"*", 10}, {"/", 10}, {"%", 10}};

// Arithmetic wraps, as on the machine, rather than being undefined.
std::int64_t wrapped(std::uint64_t value) { return static_cast<std::int64_t>(value); }

std::int64_t shifted(std::int64_t value, std::int64_t count, bool left) {
  if (count < 0) {
    left = !left;
    count = count == std::numeric_limits<std::int64_t>::min() ? 64 : -count;
  }
  if (count >= 64) return left || value >= 0 ? 0 : -1;
  return left ? wrapped(static_cast<std::uint64_t>(value) << count) : value >> count;
}

// Why an expression could not be read, where the reason is more than
// that it is no expression.
enum class condition_fault { unreadable, division_by_zero, too_deep };

// The value of a hexadecimal, decimal or octal digit c, or 99.
int digit_value(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : 99;
}

// A recursive-descent reader of one expression. A false return goes
// all the way up: the first fault found is the reason.
struct expression_reader {
  std::string_view text;
  std::size_t at = 0;
  int depth = 0;  // of parentheses, unary operators and ?: around the position
  condition_fault fault = condition_fault::unreadable;

  void skip_blanks() { at = ::skip_blanks(text, at); }

  bool takes(const char *token) {
    skip_blanks();
    std::size_t length = std::strlen(token);
    if (text.compare(at, length, token) != 0) return false;
    at += length;
    return true;
  }

  // Goes one level deeper, or fails beyond kDeepestCondition, so that no
  // expression can exhaust the stack.
  bool enters() {
    if (depth == kDeepestCondition) {
      fault = condition_fault::too_deep;
      return false;
    }
    depth++;
    return true;
  }

  // The operator at the reading position, or null; && is not & and &.
  const binary_operator *binary_ahead() {
    skip_blanks();
    for (const binary_operator &op : kBinary)
      if (text.compare(at, std::strlen(op.text), op.text) == 0) return &op;
    return nullptr;
  }

  // Reads digits of base into *n, at most max_digits of them; false if
  // the value would pass limit. Sets *digits to how many it read.
  bool digits_of(int base, std::size_t max_digits, std::uint64_t limit, std::uint64_t *n,
                 std::size_t *digits) {
    *n = 0;
    for (*digits = 0; at < text.size() && *digits < max_digits; at++, ++*digits) {
      int digit = digit_value(text[at]);
      if (digit >= base) break;
      if (*n > (limit - digit) / base) return false;
      *n = *n * base + digit;
    }
    return true;
  }

  bool number(std::int64_t *value) {
    int base = 10;
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
      base = 16;
      at += 2;
    } else if (text[at] == '0') {
      base = 8;
    }
    std::uint64_t n = 0;
    std::size_t digits = 0;
    if (!digits_of(base, text.size(), std::numeric_limits<std::uint64_t>::max(), &n, &digits))
      return false;
    while (at < text.size() && std::strchr("uUlL", text[at]) != nullptr) at++;
    *value = wrapped(n);
    return digits > 0 && (at == text.size() || !continues_name(text[at]));
  }

  // The escape after a backslash in a character constant, into *c: a
  // letter such as n, \\ \' \" \?, one to three octal digits, or x and
  // hexadecimal digits. A value beyond a byte is refused.
  bool escape(std::uint64_t *c) {
    static const std::string_view kSimple[] = {"n\n", "t\t",  "r\r",  "b\b",  "f\f", "v\v",
                                               "a\a", "\\\\", "\'\'", "\"\"", "??"};
    std::size_t digits = 0;
    if (at < text.size() && text[at] >= '0' && text[at] <= '7')
      return digits_of(8, 3, 0xFF, c, &digits);
    if (at < text.size() && text[at] == 'x') {
      at++;
      return digits_of(16, text.size(), 0xFF, c, &digits) && digits > 0;
    }
    for (std::string_view simple : kSimple)
      if (at < text.size() && simple[0] == text[at]) {
        *c = static_cast<unsigned char>(simple[1]);
        at++;
        return true;
      }
    return false;
  }

  // A character constant of one character or escape, its value that of
  // a char, which is signed: '\377' is -1.
  bool character(std::int64_t *value) {
    at++;
    if (at >= text.size() || text[at] == '\'') return false;
    std::uint64_t c = static_cast<unsigned char>(text[at++]);
    if (c == '\\' && !escape(&c)) return false;
    *value = static_cast<signed char>(c);
    return at < text.size() && text[at++] == '\'';
  }

  bool primary(bool evaluate, std::int64_t *value) {
    skip_blanks();
    if (at == text.size()) return false;
    char c = text[at];
    if (c == '(') {
      at++;
      if (!enters()) return false;
      bool read = conditional(evaluate, value) && takes(")");
      depth--;
      return read;
    }
    if (c >= '0' && c <= '9') return number(value);
    if (c == '\'') return character(value);
    std::size_t length = name_length(text, at);
    at += length;
    *value = 0;  // a name that no macro replaced
    return length > 0;
  }

  bool unary(bool evaluate, std::int64_t *value) {
    skip_blanks();
    char c = at < text.size() ? text[at] : '\0';
    if (c != '+' && c != '-' && c != '!' && c != '~') return primary(evaluate, value);
    at++;
    if (!enters()) return false;
    bool read = unary(evaluate, value);
    depth--;
    if (c == '-') *value = wrapped(0 - static_cast<std::uint64_t>(*value));
    if (c == '!') *value = *value == 0;
    if (c == '~') *value = ~*value;
    return read;
  }

  bool apply(const binary_operator &op, std::int64_t a, std::int64_t b, bool evaluate,
             std::int64_t *value) {
    auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    std::string_view name = op.text;
    if ((name == "/" || name == "%") && b == 0) {
      *value = 0;
      if (evaluate) fault = condition_fault::division_by_zero;
      return !evaluate;
    }
    if (name == "/") *value = b == -1 ? wrapped(0 - u(a)) : a / b;
    else if (name == "%") *value = b == -1 ? 0 : a % b;
    else if (name == "*") *value = wrapped(u(a) * u(b));
    else if (name == "+") *value = wrapped(u(a) + u(b));
    else if (name == "-") *value = wrapped(u(a) - u(b));
    else if (name == "<<" || name == ">>") *value = shifted(a, b, name == "<<");
    else if (name == "<") *value = a < b;
    else if (name == ">") *value = a > b;
    else if (name == "<=") *value = a <= b;
    else if (name == ">=") *value = a >= b;
    else if (name == "==") *value = a == b;
    else if (name == "!=") *value = a != b;
    else if (name == "&") *value = a & b;
    else if (name == "^") *value = a ^ b;
    else if (name == "|") *value = a | b;
    return true;
  }

  // Operators that bind at least as tightly as lowest, left to right;
  // the right side of && and || is evaluated only when it decides.
  bool binary(int lowest, bool evaluate, std::int64_t *value) {
    if (!unary(evaluate, value)) return false;
    for (const binary_operator *op; (op = binary_ahead()) != nullptr && op->precedence >= lowest;) {
      at += std::strlen(op->text);
      std::string_view name = op->text;
      bool decided = (name == "&&" && *value == 0) || (name == "||" && *value != 0);
      std::int64_t right = 0;
      if (!binary(op->precedence + 1, evaluate && !decided, &right)) return false;
      if (name == "&&" || name == "||") {
        *value = decided ? name == "||" : right != 0;
      } else if (!apply(*op, *value, right, evaluate, value)) {
        return false;
      }
    }
    return true;
  }

  bool conditional(bool evaluate, std::int64_t *value) {
    if (!binary(1, evaluate, value)) return false;
    if (!takes("?")) return true;
    if (!enters()) return false;
    std::int64_t chosen = 0, other = 0;
    bool first = *value != 0;
    bool read = conditional(evaluate && first, first ? &chosen : &other) && takes(":") &&
                conditional(evaluate && !first, first ? &other : &chosen);
    depth--;
    *value = chosen;
    return read;
  }
};

// The reason an expression of directive could not be read, for its fault.
std::string reason(condition_fault fault, std::string_view directive) {
  std::string name(directive);
  if (fault == condition_fault::division_by_zero) return "division by zero in " + name;
  if (fault == condition_fault::too_deep) return name + " nested too deeply";
  return "cannot read this " + name;
}

}  // namespace

bool evaluate_condition(std::string_view directive, std::string_view expression,
                        macro_table *macros, bool *holds, std::string *why) {
  std::string resolved, replaced;
  if (!resolve_defined(expression, *macros, &resolved))
    return fail(why, reason(condition_fault::unreadable, directive));
  if (!replace_macros(macros, resolved, &replaced, why)) return false;
  expression_reader reader{replaced};
  std::int64_t value = 0;
  bool read = reader.conditional(true, &value);
  if (read) reader.skip_blanks();
  if (!read || reader.at != replaced.size()) return fail(why, reason(reader.fault, directive));
  *holds = value != 0;
  return true;
}
