// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/macros.h"

#include "text_rules.h"

namespace {

constexpr std::uint64_t kGrowthBesides = 1 << 20;

// The macro of that name, or null.
macro *find_macro(macro_table *table, std::string_view name) {
  if (!table->first_bytes[static_cast<unsigned char>(name[0])] || name.size() > table->longest)
    return nullptr;
  auto found = table->by_name.find(std::string(name));
  return found == table->by_name.end() ? nullptr : &found->second;
}

// Whether text may name a macro: it holds a byte that a macro's name
// starts with. Most lines hold none and are copied as they are.
bool may_name_macro(const macro_table &table, std::string_view text) {
  for (char c : text)
    if (table.first_bytes[static_cast<unsigned char>(c)]) return true;
  return false;
}

// A body being read: the line itself, or a macro's body, in which that
// macro is not replaced again.
struct reading {
  std::string_view text;
  std::size_t at;
  macro *replaced;  // null for the line itself
};

}  // namespace

bool starts_name(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool continues_name(char c) { return starts_name(c) || (c >= '0' && c <= '9'); }

std::size_t name_length(std::string_view text, std::size_t at) {
  if (at >= text.size() || !starts_name(text[at])) return 0;
  std::size_t end = at + 1;
  while (end < text.size() && continues_name(text[end])) end++;
  return end - at;
}

bool define_macro(macro_table *table, std::string_view definition, std::string *why) {
  definition = trim(definition);
  std::size_t length = name_length(definition, 0);
  if (length == 0) {
    *why = "no macro name";
    return false;
  }
  if (length < definition.size() && definition[length] == '(') {
    *why = "macros with arguments are not read";
    return false;
  }
  std::string name(definition.substr(0, length));
  table->by_name[name].body = std::string(trim(definition.substr(length)));
  table->first_bytes.set(static_cast<unsigned char>(name[0]));
  if (length > table->longest) table->longest = length;
  return true;
}

void undefine_macro(macro_table *table, std::string_view name) {
  table->by_name.erase(std::string(name));
}

bool is_defined(const macro_table &table, std::string_view name) {
  return table.by_name.count(std::string(name)) > 0;
}

// The bodies being read are kept on a stack of their own, not the
// program's: a chain of thousands of macros, each naming the next, is
// read in a loop.
bool replace_macros(macro_table *table, std::string_view text, std::string *out, std::string *why) {
  if (!may_name_macro(*table, text)) {
    out->assign(text);
    return true;
  }
  out->clear();
  std::vector<reading> stack = {{text, 0, nullptr}};
  char quote = 0;  // the quote that the text is inside, if any
  bool within_bounds = true;
  while (!stack.empty() && within_bounds) {
    reading &top = stack.back();
    if (top.at == top.text.size()) {
      if (top.replaced != nullptr) top.replaced->replacing = false;
      stack.pop_back();
      continue;
    }
    char c = top.text[top.at];
    std::size_t length = quote == 0 ? name_length(top.text, top.at) : 0;
    if (length == 0) {
      *out += c;
      top.at++;
      if (quote != 0 && c == '\\' && top.at < top.text.size()) {
        *out += top.text[top.at++];
      } else if (c == quote) {
        quote = 0;
      } else if (quote == 0 && (c == '\'' || c == '"')) {
        quote = c;
      }
      continue;
    }
    std::string_view name = top.text.substr(top.at, length);
    top.at += length;
    macro *found = find_macro(table, name);
    if (found == nullptr || found->replacing) {
      *out += name;
      continue;
    }
    table->added_bytes += found->body.size();
    within_bounds = table->added_bytes <= kGrowthBesides + kGrowthPerInputByte * table->input_bytes;
    found->replacing = true;
    stack.push_back({found->body, 0, found});
  }
  for (const reading &left : stack)
    if (left.replaced != nullptr) left.replaced->replacing = false;
  if (!within_bounds)
    *why = "macros grow the text to more than " + std::to_string(kGrowthPerInputByte) +
           " times the input";
  return within_bounds;
}
