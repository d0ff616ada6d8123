// SPDX-License-Identifier: BSD-2-Clause
#include "readers/vcard.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "read_as.h"
#include "scaling.h"
#include "shared_names.h"

namespace {

using namespace std::string_literals;

// A card of version 3.0 with these lines between BEGIN and END.
std::string card(const std::string &lines) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

// text count times over.
std::string repeated(const std::string &text, int count) {
  // Appends count copies one after another, so the result is text.size() * count bytes long. It
  // builds both expected output, such as 5000 copies of a two-byte UTF-8 character, and inputs
  // that grow with times in the scaling test.
  std::string all;
  for (int i = 0; i < count; i++) all += text;
  return all;
}

// Each case pairs a whole vCard text with the events read_vcard should find and the summary of
// what it skipped, both as shown() prints them. Going by the expected strings, an event prints as
// "month/day year [text]", and an empty skipped string means nothing was skipped. Events come in
// the order their lines stand in the card, not sorted by date.
TEST(ReadVcard, ReadsBirthdaysAndAnniversaries) {
  struct {
    const char *name;
    // In the AGENT case the inner card holds ANNIVERSARY:1814-02-30, which would be an error in a
    // card of its own. It passes here because the inner card's dates are never read. Its own AGENT
    // card counts as the second card inside a card.
    std::string text, events, skipped;
  } cases[] = {
      {"BDAY in the extended form", card("FN:Ada Lovelace\r\nBDAY:1815-12-10\r\n"),
       "12/10 1815 [Ada Lovelace born]\n", ""},
      {"BDAY in the basic form, with a time",
       card("FN:Ada\r\nBDAY:18151210T000000Z\r\n") + card("FN:Bob\r\nBDAY:1950-04-12T12:00:00\r\n"),
       "12/10 1815 [Ada born]\n4/12 1950 [Bob born]\n", ""},
      {"every kind of anniversary",
       card("FN:Ada\r\nANNIVERSARY:18350708\r\nX-ANNIVERSARY:1835-07-09\r\n"
            "X-EVOLUTION-ANNIVERSARY:1835-07-10\r\nX-MS-ANNIVERSARY:18350711\r\n"),
       "7/8 1835 [Ada married]\n7/9 1835 [Ada married]\n7/10 1835 [Ada married]\n"
       "7/11 1835 [Ada married]\n",
       ""},
      {"an X-ABDATE is an anniversary when so labelled, else its label",
       card("FN:Ada\r\nitem1.X-ABDATE:1835-07-08\r\nitem1.X-ABLabel:_$!<Anniversary>!$_\r\n"
            "item2.X-ABDATE:1843-09-01\r\nitem2.X-ABLabel:Notes published\r\n"
            "ITEM3.X-ABLabel:anniversary\r\nitem3.X-ABDATE:1840-01-01\r\n"),
       "7/8 1835 [Ada married]\n9/1 1843 [Ada: Notes published]\n1/1 1840 [Ada married]\n", ""},
      {"Apple's own labels unwrapped, a date without a label is Other",
       card("FN:Ada\r\nitem1.X-ABDATE:1842-10-01\r\nitem1.X-ABLabel:_$!<Other>!$_\r\n"
            "item2.X-ABDATE:1815-12-10\r\nitem2.X-ABLabel:Birthday\r\n"
            "item3.X-ABDATE:1843-09-01\r\nX-ABDATE:1844-01-01\r\n"
            "item4.X-ABDATE:1845-01-01\r\nitem4.X-ABLabel:_$!<>!$_\r\n"),
       "10/1 1842 [Ada: Other]\n12/10 1815 [Ada born]\n9/1 1843 [Ada: Other]\n"
       "1/1 1844 [Ada: Other]\n1/1 1845 [Ada: Other]\n",
       ""},
      {"a group's first label names its date",
       card("FN:Ada\r\nitem1.X-ABLabel:Notes published\r\nitem1.X-ABDATE:1843-09-01\r\n"
            "item1.X-ABLabel:Something else\r\nitem2.X-ABLabel:Elsewhere\r\n"),
       "9/1 1843 [Ada: Notes published]\n", ""},
      {"Android's contact_event by its type",
       card("FN:Ada\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1835-07-08;1;;;;;;;;;;;;;\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1815-12-10;3;;;;;;;;;;;;;\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1842-10-01;2;;;;;;;;;;;;;\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1843-09-01;0;Notes\\; "
            "published;;;;;;;;;;;;\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1844-01-01;0;;;;;;;;;;;;;\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1845-01-01;0;anniversary;;;\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;--06-16;1;;;;;;;;;;;;;\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Enchantress;1;;;;;;;;;;;;;\r\n"),
       "7/8 1835 [Ada married]\n12/10 1815 [Ada born]\n10/1 1842 [Ada: Other]\n"
       "9/1 1843 [Ada: Notes; published]\n1/1 1844 [Ada: Other]\n1/1 1845 [Ada married]\n",
       "1 entry without a year"},
      {"labelled dates on a card without a name skipped and counted",
       card("item1.X-ABDATE:1843-09-01\r\nitem1.X-ABLabel:Notes published\r\n"
            "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1843-09-01;0;Notes;;;\r\n"),
       "", "2 dates on cards without a name"},
      {"29 February of a leap year, or without a year",
       card("FN:Ada\r\nBDAY:2000-02-29\r\nANNIVERSARY:20240229\r\nX-ANNIVERSARY:--0229\r\n"
            "BDAY;X-APPLE-OMIT-YEAR=1604:1604-02-29\r\n"),
       "2/29 2000 [Ada born]\n2/29 2024 [Ada married]\n", "2 entries without a year"},
      {"a card inside a card (AGENT) skipped and counted, its dates not the card's",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lovelace;Ada\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\n"
       "FN:Charles "
       "Babbage\r\nBDAY:17911226\r\nANNIVERSARY:1814-02-30\r\nAGENT:\r\n\r\nBEGIN:VCARD\r\nFN:"
       "Someone\r\n"
       "END:VCARD\r\nEND:VCARD\r\nBDAY:18151210\r\nEND:VCARD\r\n",
       "12/10 1815 [Ada Lovelace born]\n", "2 cards inside cards (AGENT)"},
      {"N in reading order when there is no FN",
       card("N:Hopper;Grace;Brewster,Murray;Rear Admiral;PhD\r\nBDAY:1906-12-09\r\n"),
       "12/9 1906 [Rear Admiral Grace Brewster Murray Hopper PhD born]\n", ""},
      {"an empty FN gives way to N, N to ORG",
       card("FN:\r\nN:;Anna;;;\r\nBDAY:1985-03-09\r\n") +
           card("ORG:Acme\\, Inc.;Research\r\nBDAY:1920-05-01\r\n"),
       "3/9 1985 [Anna born]\n5/1 1920 [Acme, Inc. born]\n", ""},
      {"escapes undone, line breaks made blanks",
       card("FN:Smith\\, John\\;\\nJr.\\\\\r\nBDAY:1950-01-02\r\n"),
       "1/2 1950 [Smith, John; Jr.\\ born]\n", ""},
      {"\\N and a lone CR are line breaks too",
       card("FN:Ada\\NKing\rLovelace\r\nBDAY:1815-12-10\r\n"),
       "12/10 1815 [Ada King Lovelace born]\n", ""},
      {"line breaks in a label and in N made blanks",
       card("N:King\\nLovelace;Ada\rAugusta;;;\r\nitem1.X-ABDATE:1843-09-01\r\n"
            "item1.X-ABLabel:Notes\\npublished\rat last\r\n"),
       "9/1 1843 [Ada Augusta King Lovelace: Notes published at last]\n", ""},
      {"folded lines", card("FN:Ada King\\, Countess of\r\n  Lovelace\r\nBDAY:1815-\r\n 12-10\r\n"),
       "12/10 1815 [Ada King, Countess of Lovelace born]\n", ""},
      {"names and dates in any case, several cards",
       "begin:vcard\nversion:4.0\nfn:Ada\nbday:18151210\nend:vcard\n"
       "BEGIN:VCARD\nFN:Bob\nBDAY:19500412\nEND:VCARD\n",
       "12/10 1815 [Ada born]\n4/12 1950 [Bob born]\n", ""},
      {"dates without a year skipped and counted",
       card("FN:Anna\r\nBDAY:--0309\r\nANNIVERSARY:--03-10\r\n") +
           card("FN:Charles\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-12-26\r\n"),
       "", "3 entries without a year"},
      {"dates as text or without a day skipped and counted",
       card("FN:Anna\r\nBDAY;VALUE=text:circa 1800\r\nANNIVERSARY:1985\r\n"
            "X-ANNIVERSARY:1985-03\r\nBDAY:---09\r\nBDAY:--03\r\n"),
       "", "5 dates given as text or without a day"},
      {"dates on a card without a name skipped and counted",
       card("BDAY:1950-04-12\r\nBDAY:--0412\r\n"), "",
       "1 entry without a year, 1 date on a card without a name"},
      {"a card without dates gives nothing", card("FN:Ada\r\nTEL:+44 20 7946 0000\r\n"), "", ""},
      {"an empty file", "", "", ""},
  };
  // ASSERT_TRUE ends the whole test at the first case that fails to read, so later cases are not
  // run. Comparing events of a failed read would say nothing.
  for (const auto &c : cases) {
    read_result r = read_as(read_vcard, c.text, "test.vcf");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    // Events and skips are compared as printed text, so both their order and the wording of the
    // skip summary must match exactly.
    EXPECT_EQ(shown(r.events), c.events) << c.name;
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.name;
  }
}

// Each case's lines go into a VERSION:2.1 card that always ends in BDAY:19500412. So every
// expected list ends with a "4/12 1950 [... born]" event, and each case varies only the name or
// adds a labelled date ahead of it.
TEST(ReadVcard, UndoesVersion21sQuotedPrintableAndCharsets) {
  struct {
    const char *name;
    // In the Android case the quoted-printable value ends a line in a soft break. Its label goes
    // on at "=61=67" on the next physical line, which gives "Erster Schultag" as one label.
    std::string lines, events;
  } cases[] = {
      {"quoted-printable UTF-8",
       "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen=20M=C3=BCller\r\n",
       "4/12 1950 [J\xC3\xBCrgen M\xC3\xBCller born]\n"},
      {"a bare QUOTED-PRINTABLE, soft line breaks",
       "FN;QUOTED-PRINTABLE:J=C3=BC=\r\nrgen=20=\r\nM=C3=BCller\r\n",
       "4/12 1950 [J\xC3\xBCrgen M\xC3\xBCller born]\n"},
      {"ISO-8859-1", "FN;CHARSET=ISO-8859-1:J\xFCrgen\r\n", "4/12 1950 [J\xC3\xBCrgen born]\n"},
      {"Windows-1252 in quoted-printable",
       "N;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen;;;\r\n",
       "4/12 1950 [J\xC3\xBCrgen M\xC3\xBCller born]\n"},
      {"a quoted-printable line break", "FN;ENCODING=QUOTED-PRINTABLE:Ada=0D=0ALovelace\r\n",
       "4/12 1950 [Ada Lovelace born]\n"},
      {"a lone quoted-printable CR", "FN;ENCODING=QUOTED-PRINTABLE:Ada=0DLovelace=0D\r\n",
       "4/12 1950 [Ada Lovelace born]\n"},
      {"a soft line break onto an empty line keeps the next line",
       "FN;ENCODING=QUOTED-PRINTABLE:Ada=20Lovelace=\r\n\r\n", "4/12 1950 [Ada Lovelace born]\n"},
      {"a value ending in = that is not quoted-printable is no soft break",
       "FN:Ada\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRg==\r\n"
       "NOTE:x=\r\n",
       "4/12 1950 [Ada born]\n"},
      {"ISO-8859-1 that grows as UTF-8",
       "FN;CHARSET=ISO-8859-1:\xC9l\xE9onore \xC7\xE0\xEF\xEB\r\n",
       "4/12 1950 [\xC3\x89l\xC3\xA9onore \xC3\x87\xC3\xA0\xC3\xAF\xC3\xAB born]\n"},
      {"a long ISO-8859-1 name, converted in more than one piece",
       "FN;CHARSET=ISO-8859-1:" + std::string(5000, '\xE9') + "\r\n",
       "4/12 1950 [" + repeated("\xC3\xA9", 5000) + " born]\n"},
      {"UTF-16 in quoted-printable, its zero bytes no NUL",
       "FN;CHARSET=UTF-16BE;ENCODING=QUOTED-PRINTABLE:=00A=00d=00a\r\n", "4/12 1950 [Ada born]\n"},
      {"UTF-7, its last character ended or not", "FN;CHARSET=UTF-7:Ren+AOk-e Jo+AOs\r\n",
       "4/12 1950 [Ren\xC3\xA9"
       "e Jo\xC3\xAB born]\n"},
      {"an Android label in quoted-printable",
       "X-ANDROID-CUSTOM;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:vnd.android.cursor.item/"
       "contact_event;=31=39=37=30=2D=30=39=2D=30=31;=30;=45=72=73=74=65=72=20=53=63=68=75=6C=74="
       "\r\n"
       "=61=67;;;;;;;;;;;;\r\nFN:J\xC3\xBCrgen\r\n",
       "9/1 1970 [J\xC3\xBCrgen: Erster Schultag]\n4/12 1950 [J\xC3\xBCrgen born]\n"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(
        read_vcard, "BEGIN:VCARD\r\nVERSION:2.1\r\n" + c.lines + "BDAY:19500412\r\nEND:VCARD\r\n",
        "test.vcf");
    // As in the first test, a read that fails stops the test before its events are compared.
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
  }
}

TEST(ReadVcard, WhatCannotBeReadIsAnErrorAtItsLine) {
  struct {
    std::string text;
    // The NUL case builds its text with the s suffix, so the byte stays inside the std::string
    // rather than ending a C string. The quoted-printable BDAY case shows the value after
    // decoding, its line break made a blank, as in '1950 -04-12'.
    const char *err;
  } cases[] = {
      {card("FN:Ada\r\nBDAY:1815-13-10\r\n"),
       "4: BDAY '1815-13-10' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nBDAY:10.12.1815\r\n"),
       "4: BDAY '10.12.1815' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nANNIVERSARY:--0230\r\n"),
       "4: ANNIVERSARY '--0230' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nBDAY:\r\n"), "4: BDAY '' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nBDAY;ENCODING=QUOTED-PRINTABLE:1950=0A-04-12=0D\r\n"),
       "4: BDAY '1950 -04-12' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nBDAY:DDDD-DD-14\r\n"),
       "4: BDAY 'DDDD-DD-14' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nBDAY:--DD12\r\n"),
       "4: BDAY '--DD12' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nnot a property\r\n"), "4: not a vCard line (NAME:VALUE)"},
      {"BEGIN:VCARD\r\nFN:Ada\r\nBEGIN:VCARD\r\n",
       "3: BEGIN:VCARD inside the card begun at line 1"},
      {"BEGIN:VCARD\r\nFN:Ada\r\nBDAY:1815-12-10\r\n", "1: BEGIN:VCARD without END:VCARD"},
      {card("FN:Ada\r\n") + "FN:Bob\r\n", "5: outside BEGIN:VCARD ... END:VCARD"},
      {"1969\t7\t20\tMoon\n", "1: not a vCard line (NAME:VALUE)"},
      {"BEGIN:VCALENDAR\r\n", "1: outside BEGIN:VCARD ... END:VCARD"},
      {card("FN:Ada\0Lovelace\r\n"s), "3: contains a NUL byte"},
      {card("FN;ENCODING=QUOTED-PRINTABLE:Ada=00\r\n"), "3: contains a NUL byte"},
      {card("FN;CHARSET=NO-SUCH-CHARSET:Ada\r\n"), "3: unknown charset NO-SUCH-CHARSET"},
      {card("FN;CHARSET=UTF-16:Ada\r\n"), "3: not valid UTF-16"},
      {card("FN;CHARSET=NO\rSUCH:Ada\r\n"), "3: unknown charset NO SUCH"},
      {card("FN;CHARSET=UTF-7:Ann+AAA-hidden\r\n"), "3: contains a NUL byte"},
      {card("N;CHARSET=UTF-7:Ann+AAA-hidden;;;;\r\n"), "3: contains a NUL byte"},
      {card("ORG;CHARSET=UTF-7:Ann+AAA-hidden\r\n"), "3: contains a NUL byte"},
      {card("FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Ada=00\r\n"),
       "3: contains a NUL byte"},
      {card("FN:Ada\r\nitem1.X-ABLabel;CHARSET=UTF-16BE;QUOTED-PRINTABLE:=00=00\r\n"),
       "4: contains a NUL byte"},
      {card("FN:Ada\r\nBDAY;CHARSET=UTF-7:1950-01-01+AAA-\r\n"), "4: contains a NUL byte"},
      {card("FN:Ada\r\nBDAY:2023-02-29\r\n"),
       "4: BDAY '2023-02-29' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nANNIVERSARY:19000229\r\n"),
       "4: ANNIVERSARY '19000229' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nitem1.X-ABDATE:1843-09-31\r\nitem1.X-ABLabel:Notes published\r\n"),
       "4: X-ABDATE '1843-09-31' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card(
           "FN:Ada\r\nX-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;2001-02-29;0;x;;\r\n"),
       "4: X-ANDROID-CUSTOM '2001-02-29' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {"BEGIN:VCARD\r\nFN:Ada\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Bob\r\n",
       "4: BEGIN:VCARD without END:VCARD"},
      {card("FN:Ada\r\nAGENT;VALUE=uri:CID:bob\r\nBEGIN:VCARD\r\n"),
       "5: BEGIN:VCARD inside the card begun at line 1"},

  };
  // EXPECT_FALSE rather than ASSERT lets every case run even when one reads without error.
  for (const auto &c : cases) {
    read_result r = read_as(read_vcard, c.text, "test.vcf");
    EXPECT_FALSE(r.ok) << c.text;
    // The prefix has no blank after the colon because each err begins with its line number, as in
    // "test.vcf:4: BDAY ...".
    EXPECT_EQ(r.err, "test.vcf:" + std::string(c.err)) << c.text;
  }
}

// Each case names a file under kExports and the events and skip summary expected from it. The
// files come from address books' own exports rather than from card(), so they test the lines those
// programs actually write.
TEST(ReadVcard, ReadsWhatAddressBooksExport) {
  struct {
    const char *file, *events, *skipped;
  } cases[] = {
      {"android-contacts.vcf",
       "4/12 1950 [J\xC3\xBCrgen M\xC3\xBCller von und zu Hohenberg am Bodensee born]\n"
       "6/16 2001 [J\xC3\xBCrgen M\xC3\xBCller von und zu Hohenberg am Bodensee married]\n"
       "2/29 1988 [Giulia Rossi born]\n9/20 2014 [Giulia Rossi married]\n"
       "7/15 2010 [Giulia Rossi: Laurea]\n5/3 2016 [Giulia Rossi: Other]\n"
       "4/22 2018 [Giulia Rossi: Prima casa \xE2\x80\x93 Torino]\n",
       "2 entries without a year"},
      {"apple-contacts.vcf",
       "12/10 1815 [Ada Lovelace born]\n7/8 1835 [Ada Lovelace married]\n"
       "9/1 1843 [Ada Lovelace: Notes published]\n6/14 1822 [Charles Babbage: Other]\n"
       "3/14 1816 [Charles Babbage: Fellow of the Royal Society]\n",
       "2 entries without a year"},
      {"google-contacts.vcf", "12/9 1906 [Grace Hopper born]\n6/15 1930 [Grace Hopper married]\n",
       "1 entry without a year"},
      {"thunderbird.vcf",
       "8/17 1936 [Margaret Hamilton born]\n6/15 1958 [Margaret Hamilton married]\n",
       "1 date given as text or without a day"},
      {"evolution.vcf", "12/9 1906 [Grace Hopper born]\n6/15 1930 [Grace Hopper married]\n", ""},
      {"outlook.vcf",
       "4/12 1950 [J\xC3\xBCrgen M\xC3\xBCller born]\n5/21 1976 [J\xC3\xBCrgen M\xC3\xBCller "
       "married]\n",
       ""},
  };
  // Every file is read under the name test.vcf, so any error it gave would begin with that name
  // rather than with the file's own.
  for (const auto &c : cases) {
    read_result r = read_as(read_vcard, read_file(kExports + "/" + c.file), "test.vcf");
    ASSERT_TRUE(r.ok) << c.file << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.file;
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.file;
  }
}

// Each shape's make returns an input in which one structure grows with times. grows_linearly,
// given the file name in.vcf, judges whether the read's time and memory keep pace with that
// growth. Each shape stresses a different part of the reader: group pairing, Android fields, card
// count, nesting, property count, charset conversion, unfolding, quoted-printable decoding and
// name assembly.
TEST(ReadVcard, TimeAndMemoryGrowLinearlyWithTheInput) {
  // Writes before, then i, then after, for i from 0 to count - 1. This gives each copy its own
  // group name (item0, item1, ...), so no two dates share a label.
  auto numbered = [](int count, const std::string &before, const std::string &after) {
    std::string text;
    for (int i = 0; i < count; i++) text += before + std::to_string(i) + after;
    return text;
  };
  struct {
    const char *shape;
    std::function<std::string(int)> make;
  } shapes[] = {
      {"many label pairs on one card",
       [&](int times) {
         // All dates come first and all labels after, so the label of group i stands 5000 * times
         // lines below its date. The reader must hold every date until the end of the card to pair
         // them.
         return card("FN:Ada\r\n" + numbered(5000 * times, "item", ".X-ABDATE:1843-09-01\r\n") +
                     numbered(5000 * times, "item", ".X-ABLabel:Notes published\r\n"));
       }},
      {"many Android dates on one card",
       [&](int times) {
         // Each Android line is a contact_event of type 0 with an empty label, which the first
         // test's cases read as Other. So every line yields an event named "Ada: Other".
         return card(
             "FN:Ada\r\n" +
             numbered(5000 * times,
                      "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1843-09-01;0;",
                      ";;;;;;;;;;;;\r\n"));
       }},
      {"many cards",
       [](int times) { return repeated(card("FN:Ada\r\nBDAY:1815-12-10\r\n"), 10000 * times); }},
      {"many cards inside a card",
       [](int times) {
         // Nesting grows with times: 10000 * times AGENT cards are opened before any END:VCARD,
         // then closed all at once. The outer card's BDAY comes only after the last END, so it is
         // read only if the reader finds its way back out of every level.
         return "BEGIN:VCARD\r\nFN:Ada\r\n" +
                repeated("AGENT:\r\nBEGIN:VCARD\r\nFN:Bob\r\n", 10000 * times) +
                repeated("END:VCARD\r\n", 10000 * times) + "BDAY:1815-12-10\r\nEND:VCARD\r\n";
       }},
      {"many properties",
       [](int times) {
         // Each repeat adds a BDAY without a year, so the skip count grows with times as well as
         // the properties. The closing BDAY yields the single event.
         return card(repeated("FN:Ada\r\nTEL:+44 20 7946 0000\r\nNOTE:x\r\nBDAY:--1210\r\n",
                              10000 * times) +
                     "BDAY:1815-12-10\r\n");
       }},
      {"many lines in a charset",
       [](int times) {
         // Each line holds its own short ISO-8859-1 value, so whatever a charset conversion costs
         // to begin is paid 10000 * times times rather than once.
         return card(repeated("FN;CHARSET=ISO-8859-1:Ad\xE9\r\n", 10000 * times) +
                     "BDAY:1815-12-10\r\n");
       }},
      {"a long folded line",
       [](int times) {
         // Each continuation is CRLF then two blanks. Unfolding drops the CRLF and one blank, as
         // the folded-lines case shows, so every repeat adds " Lovelace" to one FN value of about
         // 450000 * times bytes.
         return card("FN:Ada" + repeated("\r\n  Lovelace", 50000 * times) +
                     "\r\nBDAY:1815-12-10\r\n");
       }},
      {"a long quoted-printable value",
       [](int times) {
         // Each piece ends in a soft line break, so the whole value is one logical line over 50000
         // * times physical lines. The final x ends it without a trailing "=".
         return card("FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" +
                     repeated("=C3=A9=20=\r\n", 50000 * times) + "x\r\nBDAY:1815-12-10\r\n");
       }},
      {"many soft line breaks onto empty lines",
       [](int times) {
         // Each NOTE ends in a soft break onto an empty line. As an earlier case shows, the line
         // after it is still read as its own, so the reader meets 20000 * times separate NOTE
         // properties rather than one joined value.
         return card(repeated("NOTE;ENCODING=QUOTED-PRINTABLE:x=\r\n\r\n", 20000 * times) +
                     "FN:Ada\r\nBDAY:1815-12-10\r\n");
       }},
      {"a long name of many parts",
       [](int times) {
         // N's first part holds 20000 * times comma-separated names. Its second holds as many
         // escaped commas and escaped line breaks, so both splitting N and undoing its escapes
         // grow with times.
         return card("N:" + repeated("Ada,", 20000 * times) + ";" +
                     repeated("King\\,\\n", 20000 * times) + "\r\nBDAY:1815-12-10\r\n");
       }},
  };
  // EXPECT_TRUE reports each shape that grows faster than linearly, and goes on to the next shape.
  for (const auto &s : shapes) EXPECT_TRUE(grows_linearly("in.vcf", s.make)) << s.shape;
}

}  // namespace
