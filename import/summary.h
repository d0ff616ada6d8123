// SPDX-License-Identifier: BSD-2-Clause
// What the importer tells at the end of a run: what it imported and
// skipped, or why it found nothing to import.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "skipped.h"

// "imported 3 events from 2 files; skipped 1 entry without a year and
// 2 other lines": what was skipped, the counts of zero left out; then the
// readers' notes, if any ("; read old.csv as Windows-1252, ...").
std::string summary(std::size_t events, std::size_t files, const skipped_counts &skipped,
                    const std::vector<std::string> &notes = {});

// Why no event was found in files, and the likely fix: what was skipped,
// how to give an entry its year, which formats are read; and that
// database is not written.
std::string no_events(std::size_t files, const skipped_counts &skipped,
                      const std::string &database);

// What is told of the errors past those a run lists: "and 3 more errors".
std::string more_errors(std::size_t errors);
