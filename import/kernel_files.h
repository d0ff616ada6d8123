// SPDX-License-Identifier: BSD-2-Clause
// Files that the kernel makes as they are read, in /proc, /sys and the
// like: their sizes say 0 or 4096, and some never end
// (/proc/self/pagemap), so the importer reads none of them.
#pragma once

#include <string>

// Whether the file open as fd is one; false when it cannot be told.
bool is_kernel_file(int fd);

// Whether the file at path is one; false when it cannot be told.
bool is_kernel_file(const std::string &path);
