// SPDX-License-Identifier: BSD-2-Clause
// Reading the birthdays and anniversaries of an address book's cards
// (vCard 2.1, 3.0 and 4.0).
#pragma once

#include <istream>
#include <string>

#include "event_list.h"
#include "skipped.h"

// Appends an event for each date with a year on a card of the vCard input
// named file, whose bytes come from in: BDAY as "NAME born"; ANNIVERSARY, X-ANNIVERSARY, Evolution's and
// Outlook's anniversaries and an X-ABDATE labelled as one (Apple, Google)
// as "NAME married". NAME is FN, else N in reading order, else ORG. Dates
// are YYYY-MM-DD or YYYYMMDD, with or without a time; dates without a
// year (--MMDD, or the year Apple marks as omitted), without a day or
// given as text, and dates on cards without a name, are counted in
// *skipped. Folded lines, escapes, and vCard 2.1's quoted-printable values
// and charsets are undone. Returns false with "FILE:LINE: reason" in *err
// at the first line that cannot be read.
bool read_vcard(std::istream &in, const std::string &file, event_list *events,
                skipped_counts *skipped, std::string *err);
