// SPDX-License-Identifier: BSD-2-Clause
#include "failure.h"

bool fail(std::string *err, const std::string &message) {
  *err = message;
  // Returning false lets a caller fail in one statement: return fail(why, ...).
  return false;
}

bool fail_at(std::string *err, const std::string &file, long line, const std::string &reason) {
  std::string where = line > 0 ? file + ":" + std::to_string(line) : file;
  return fail(err, where + ": " + reason);
}
