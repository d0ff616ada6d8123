// SPDX-License-Identifier: BSD-2-Clause
// Arbitrary bytes as a TSV file.
#include "fuzz_reader.h"
#include "readers/tsv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return fuzz_read(read_tsv, data, size);
}
