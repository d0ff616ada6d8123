// SPDX-License-Identifier: BSD-2-Clause
// The hidden files in which the importer builds a database or which it
// renames over one, and those that an import killed outright (SIGKILL, a
// crash) left behind: each import removes those in its folder.
#pragma once

#include <string>

// What the name of every such file starts with.
const char *const kTemporaryPrefix = ".velkorn-import-";

// Marks the open file fd as its import's for as long as it is open, with
// a lock that other imports test and that ends with the process however
// it ends. False with errno set where the file system cannot lock it.
bool claim_temporary_file(int fd);

// Removes the files in folder that an import left and that none holds
// any longer: regular files named kTemporaryPrefix and six letters or
// digits (mkstemp's) or a process number, '-' and a number, holding
// nothing or an SQLite database, and not claimed. What cannot be read,
// claimed or removed is left; another import may be writing it.
void remove_abandoned_files(const std::string &folder);
