// SPDX-License-Identifier: BSD-2-Clause
// The table that holds the chronology, shared by the program that reads it
// and the importer that makes it.
#pragma once

// The columns in order: id, year, month, day, text. The reader selects
// every column and takes the year and the text by position.
constexpr const char *kCreateTable =
    "CREATE TABLE velkorn (id INTEGER PRIMARY KEY, year TEXT, "
    "month INTEGER, day INTEGER, text TEXT)";
constexpr const char *kCreateIndex = "CREATE INDEX velkorn_month_day ON velkorn (month, day)";
constexpr int kYearColumn = 1;
constexpr int kTextColumn = 4;
constexpr int kColumnCount = 5;
