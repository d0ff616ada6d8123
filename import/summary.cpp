// SPDX-License-Identifier: BSD-2-Clause
#include "summary.h"

#include <vector>

#include "input_format.h"

namespace {

// "1 file", "2 files".
std::string counted(long n, const std::string &one, const std::string &many) {
  // Only exactly 1 takes the singular, so 0 reads "0 files".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "skipped 1 entry without a year and 2 other lines", or empty when
// nothing was skipped.
std::string skipped_in_words(const skipped_counts &skipped) {
  std::vector<std::string> parts;
  // Walks kSkippedKinds through each kind's member pointer, so the parts keep the summary's order
  // and counts of zero are left out.
  for (const skipped_kind &kind : kSkippedKinds)
    if (skipped.*kind.count != 0)
      parts.push_back(counted(skipped.*kind.count, kind.one, kind.many));
  std::string words;
  // The first part gets "skipped " before it, the last " and ", the others ", ": three parts read
  // "skipped A, B and C", and one reads "skipped A".
  for (std::size_t i = 0; i < parts.size(); i++)
    words += (i == 0 ? "skipped " : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return words;
}

}  // namespace

std::string summary(std::size_t events, std::size_t files, const skipped_counts &skipped,
                    const std::vector<std::string> &notes) {
  std::string line = "imported " + counted(static_cast<long>(events), "event", "events") +
                     " from " + counted(static_cast<long>(files), "file", "files");
  std::string skipped_words = skipped_in_words(skipped);
  if (!skipped_words.empty()) line += "; " + skipped_words;
  // Notes follow the skipped words, each after "; ", in the order the readers gave them.
  for (const std::string &note : notes) line += "; " + note;
  return line;
}

std::string no_events(std::size_t files, const skipped_counts &skipped,
                      const std::string &database) {
  std::string line = "no events found in " + counted(static_cast<long>(files), "file", "files");
  std::string skipped_words = skipped_in_words(skipped);
  if (!skipped_words.empty()) line += ": " + skipped_words;
  // The hints are added only when entries without a year or lines in no known format were skipped.
  if (skipped.no_year != 0)
    line +=
        "; an entry needs its year, in a calendar file after a comma: "
        "\"12/12<TAB>Mum born, 1950\"";
  if (skipped.unknown != 0)
    line += "; velkorn-import reads " + formats_in_words() + ", and --format names one";
  // Every message ends with the database not being written, whatever was skipped.
  return line + "; " + database + " is not written";
}

std::string more_errors(std::size_t errors) {
  return "and " + counted(static_cast<long>(errors), "more error", "more errors");
}
