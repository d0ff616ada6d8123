// SPDX-License-Identifier: BSD-2-Clause
// Feeds arbitrary bytes to one of the importer's readers, the one whose
// --format word READER_FORMAT names, as the input "fuzz-input" in the
// working folder: the readers must end in events or an error line,
// never a crash, a hang or a read past their memory.
#include <cstdint>
#include <sstream>
#include <string>

#include "input_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const input_format *format = format_named(READER_FORMAT);
  static reader_options options = [] {
    reader_options o;
    o.calendar_folder = "/nonexistent";  // includes reach only the working folder
    return o;
  }();
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  found_events found;
  std::string err;
  format->read({in, "fuzz-input", options}, &found, &err);
  return 0;
}
