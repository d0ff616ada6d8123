// SPDX-License-Identifier: BSD-2-Clause
// How the importer's functions fail: they return false with one line in
// *err, which main prints. A reader's line names the file and the line
// at fault, "FILE:LINE: reason".
#pragma once

#include <string>

// Sets *err to message and returns false.
bool fail(std::string *err, const std::string &message);

// Sets *err to "FILE:LINE: reason", or to "FILE: reason" when line is 0
// (the file as a whole is at fault), and returns false.
bool fail_at(std::string *err, const std::string &file, long line, const std::string &reason);
