// SPDX-License-Identifier: BSD-2-Clause
// Reading the birthdays and anniversaries of an address book's cards
// (vCard 2.1, 3.0 and 4.0).
#pragma once

#include "reader.h"

// Reads an event for each date with a year on a card of a vCard input
// (reader.h): BDAY as "NAME born"; ANNIVERSARY, X-ANNIVERSARY, Evolution's and
// Outlook's anniversaries and an X-ABDATE labelled as one (Apple, Google)
// as "NAME married". NAME is FN, else N in reading order, else ORG. Dates
// are YYYY-MM-DD or YYYYMMDD, with or without a time; dates without a
// year (--MMDD, or the year Apple marks as omitted), without a day or
// given as text, and dates on cards without a name, are counted in
// found->skipped. Folded lines, escapes, and vCard 2.1's quoted-printable
// values and charsets are undone. The first line that cannot be read is
// an error.
bool read_vcard(const input &input, found_events *found, std::string *err);
