// SPDX-License-Identifier: BSD-2-Clause
// The shapes of spreadsheet files that could make reading them cost more
// than their size: a quoted field over very many lines, very many columns,
// a very long header, many rows, long fields. make(times) gives the file
// times as large, for grows_linearly (scaling.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct sheet_shape {
  const char *name;
  std::function<std::string(int times)> make;
};

// count copies of text.
inline std::string repeated(const std::string &text, int count) {
  std::string all;
  all.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; i++) all += text;
  return all;
}

// Each shape with its cells separated by separator. The 1x files are
// read in a few tens of milliseconds, so that a cost that grows faster
// than the input shows at 10x.
inline std::vector<sheet_shape> hostile_sheet_shapes(char separator) {
  const std::string s(1, separator);
  const std::string moon = "1969" + s + "7" + s + "20" + s + "Moon\n";
  return {
      {"many rows", [=](int times) { return repeated(moon, 20000 * times); }},
      {"many rows of a header, dates in one cell and CRLF",
       [=](int times) {
         return "Datum" + s + "Ereignis\r\n" +
                repeated("20.07.1969" + s + "Mondlandung\r\n", 20000 * times);
       }},
      {"a quoted field over very many lines",
       [=](int times) {
         return "1969" + s + "7" + s + "20" + s + "\"" +
                repeated("a line of the field\n", 20000 * times) + "\"\n" + moon;
       }},
      {"a quoted field over very many CR line ends",
       [=](int times) {
         return "1969" + s + "7" + s + "20" + s + "\"" + repeated("a line\r", 40000 * times) +
                "\"\r";
       }},
      {"very many columns",
       [=](int times) {
         std::string header = "Date" + s + "Event" + repeated(s + "Extra", 20000 * times) + "\n";
         return header +
                repeated("1969-07-20" + s + "Moon" + repeated(s + "x", 20000 * times) + "\n", 5);
       }},
      {"very many named columns joined into the text",
       [=](int times) {
         std::string header = "Date" + repeated(s + "Text", 20000 * times) + "\n";
         return header + repeated("1969-07-20" + repeated(s + "word", 20000 * times) + "\n", 5);
       }},
      {"a very long header",
       [=](int times) {
         return "Date" + s + "Event" + s + std::string(1000000 * times, 'h') + "\n1969-07-20" + s +
                "Moon" + s + "x\n";
       }},
      {"long fields",
       [=](int times) {
         return repeated("1969" + s + "7" + s + "20" + s + std::string(100000, 'x') + "\n",
                         10 * times);
       }},
      {"long quoted fields with doubled quotes",
       [=](int times) {
         return repeated(
             "1969" + s + "7" + s + "20" + s + "\"" + repeated("a \"\"b\"\" ", 10000) + "\"\n",
             10 * times);
       }},
      {"comments and blank lines",
       [=](int times) { return repeated("# note\n\n", 20000 * times) + moon; }},
  };
}
