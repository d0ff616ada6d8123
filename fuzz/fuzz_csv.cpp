// SPDX-License-Identifier: BSD-2-Clause
// Arbitrary bytes as a CSV file.
#include "fuzz_reader.h"
#include "readers/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return fuzz_read(read_csv, data, size);
}
