// SPDX-License-Identifier: BSD-2-Clause
// The macros that #define gives a calendar file, replaced in its text as
// calendar(1)'s cpp -traditional replaces them.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How many bytes replacement may add for each byte read, over an import.
constexpr std::uint64_t kGrowthPerInputByte = 16;

struct macro {
  std::string body;
  bool replacing = false;  // its body is being read: its name stays as it is there
};

// The macros defined so far, and what bounds their replacement.
struct macro_table {
  std::unordered_map<std::string, macro> by_name;
  // Every name ever defined starts with one of these bytes and is no
  // longer than longest: most words are told apart without a lookup.
  std::bitset<256> first_bytes;
  std::size_t longest = 0;
  // Replacement may add kGrowthPerInputByte bytes for each byte of the
  // files read (and 1 MiB besides), so that time and memory stay linear
  // in the input however the macros nest.
  std::uint64_t input_bytes = 0;
  std::uint64_t added_bytes = 0;
};

// Whether c may start a name: a letter or '_'; and continue one: a digit too.
bool starts_name(char c);
bool continues_name(char c);

// The length of the name that starts at text[at], 0 if none does.
std::size_t name_length(std::string_view text, std::size_t at);

// Defines the macro of a #define whose rest is definition ("NAME body"),
// in place of any of that name. False with the reason in *why when no
// name leads it, or when it takes arguments ("NAME(a, b) body").
bool define_macro(macro_table *table, std::string_view definition, std::string *why);

// Removes the macro of that name, if there is one.
void undefine_macro(macro_table *table, std::string_view name);

// Whether a macro of that name is defined.
bool is_defined(const macro_table &table, std::string_view name);

// text with each macro's name replaced by its body, in which macros are
// replaced in turn, except the macro itself. Names inside quotes ('...'
// or "...", which end at the end of the line) stay as they are; a name
// starts at a letter or '_', even right after a digit ("1A" holds the
// name A). False with the reason in *why once replacement has added more
// than the table allows.
bool replace_macros(macro_table *table, std::string_view text, std::string *out, std::string *why);
