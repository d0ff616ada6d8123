// SPDX-License-Identifier: BSD-2-Clause
// The choice of the database file: the one named on the command line, or
// the first of the two fixed places where a file exists.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The fixed places, tried in this order when no file is named.
extern const char *const system_database;  // "/etc/velkorn.db"
extern const char *const local_database;   // "velkorn.db", in the working directory

// 1 if the file at path can be opened for reading, 0 if not.
int file_exists(const char *path);

// Sets *path to the database file to open: databasefile when one was
// named (an empty name is a file that cannot be found), else the first
// fixed place that exists ("called it" goes to out when it is the local
// one). On failure writes the message, to out when the named file is
// missing, to err when none was named and none found, and returns false.
bool locate_database(const std::optional<std::string> &databasefile, std::string *path, FILE *out,
                     FILE *err);
