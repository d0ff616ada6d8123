// SPDX-License-Identifier: BSD-2-Clause
// The hidden files in which the importer builds a database or which it
// renames over one, and those that an import killed outright (SIGKILL, a
// crash) left behind: each import removes those in its folder. A file is
// known for the importer's by its stamp, never by its name alone: a user
// may keep a file of any name there.
#pragma once

#include <cstdint>
#include <string>

// What the name of every such file starts with.
const char *const kTemporaryPrefix = ".velkorn-import-";

// How many numbered names (the process number, '-' and 0 to 99) an import
// tries for its file before it gives up.
constexpr int kNumberedNames = 100;

// The SQLite application_id ("vkim") that the importer gives the file it
// builds before it writes anything else, and takes away once the file is
// in place: a copy of a finished database never carries it.
constexpr std::int32_t kBuildingStamp = 0x766b696d;

// Marks the open file fd as its import's for as long as it is open, with
// a lock that other imports test and that ends with the process however
// it ends. False with errno set where the file system cannot lock it.
bool claim_temporary_file(int fd);

// Takes the stamp away from the database in the open file fd, now in
// place. False with errno set if it could not be written.
bool clear_building_stamp(int fd);

// Removes the files in folder that an import left and that none holds
// any longer: regular files named kTemporaryPrefix and six letters or
// digits (mkstemp's) or a process number, '-' and a number below
// kNumberedNames, that hold nothing or an SQLite database stamped with
// kBuildingStamp, and that are not claimed. What cannot be read, claimed
// or removed is left; another import may be writing it.
void remove_abandoned_files(const std::string &folder);
