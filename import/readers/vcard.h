// SPDX-License-Identifier: BSD-2-Clause
// Reading the birthdays and anniversaries of an address book's cards
// (vCard 2.1, 3.0 and 4.0).
#pragma once

#include "reader.h"

// Reads an event for each date with a year on a card of a vCard input
// (reader.h): BDAY as "NAME born"; ANNIVERSARY, X-ANNIVERSARY, Evolution's
// and Outlook's anniversaries as "NAME married"; the labelled dates of
// Apple and Google (X-ABDATE, named by X-ABLabel) and of Android
// (X-ANDROID-CUSTOM's contact_event) as one of those when their label or
// type says birthday or anniversary, else as "NAME: LABEL" ("Other" when
// they have none). NAME is FN, else N in reading order, else ORG. Dates
// are YYYY-MM-DD or YYYYMMDD, with or without a time, and days that were;
// dates without a year (--MMDD, or the year Apple marks as omitted),
// without a day or given as text, dates on cards without a name, and
// cards inside a card (vCard 2.1's AGENT) are counted in found->skipped.
// Folded lines, escapes, and vCard 2.1's quoted-printable values and
// charsets are undone; a value that holds a NUL byte once they are is an
// error. The first line that cannot be read is an error.
bool read_vcard(const input &input, found_events *found, std::string *err);
