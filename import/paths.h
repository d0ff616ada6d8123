// SPDX-License-Identifier: BSD-2-Clause
// File names as the importer is given them.
#pragma once

#include <string>

// The folder that holds path: "." for a bare name, "/" for one at the root.
inline std::string folder_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
