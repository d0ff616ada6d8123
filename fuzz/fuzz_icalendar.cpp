// SPDX-License-Identifier: BSD-2-Clause
// Arbitrary bytes as a calendar (iCalendar).
#include "fuzz_reader.h"
#include "readers/icalendar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return fuzz_read(read_icalendar, data, size);
}
