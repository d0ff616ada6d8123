// SPDX-License-Identifier: BSD-2-Clause
#include "readers/vcard.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "read_as.h"
#include "shared_names.h"

namespace {

using namespace std::string_literals;

// A card of version 3.0 with these lines between BEGIN and END.
std::string card(const std::string &lines) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

TEST(ReadVcard, ReadsBirthdaysAndAnniversaries) {
  struct {
    const char *name;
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
      {"an X-ABDATE counts when labelled an anniversary",
       card("FN:Ada\r\nitem1.X-ABDATE:1835-07-08\r\nitem1.X-ABLabel:_$!<Anniversary>!$_\r\n"
            "item2.X-ABDATE:1843-09-01\r\nitem2.X-ABLabel:Notes published\r\n"
            "ITEM3.X-ABLabel:anniversary\r\nitem3.X-ABDATE:1840-01-01\r\n"),
       "7/8 1835 [Ada married]\n1/1 1840 [Ada married]\n", ""},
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
  for (const auto &c : cases) {
    read_result r = read_as(read_vcard, c.text, "test.vcf");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.name;
  }
}

TEST(ReadVcard, UndoesVersion21sQuotedPrintableAndCharsets) {
  struct {
    const char *name;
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
  };
  for (const auto &c : cases) {
    read_result r = read_as(
        read_vcard, "BEGIN:VCARD\r\nVERSION:2.1\r\n" + c.lines + "BDAY:19500412\r\nEND:VCARD\r\n",
        "test.vcf");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
  }
}

TEST(ReadVcard, WhatCannotBeReadIsAnErrorAtItsLine) {
  struct {
    std::string text;
    const char *err;
  } cases[] = {
      {card("FN:Ada\r\nBDAY:1815-13-10\r\n"),
       "4: BDAY '1815-13-10' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nBDAY:10.12.1815\r\n"),
       "4: BDAY '10.12.1815' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nANNIVERSARY:--0230\r\n"),
       "4: ANNIVERSARY '--0230' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
      {card("FN:Ada\r\nBDAY:\r\n"), "4: BDAY '' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)"},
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
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_vcard, c.text, "test.vcf");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.err, "test.vcf:" + std::string(c.err)) << c.text;
  }
}

TEST(ReadVcard, ReadsWhatAddressBooksExport) {
  struct {
    const char *file, *events, *skipped;
  } cases[] = {
      {"android-contacts.vcf",
       "4/12 1950 [J\xC3\xBCrgen M\xC3\xBCller von und zu Hohenberg am Bodensee born]\n",
       "1 entry without a year"},
      {"apple-contacts.vcf", "12/10 1815 [Ada Lovelace born]\n7/8 1835 [Ada Lovelace married]\n",
       "1 entry without a year"},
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
  for (const auto &c : cases) {
    read_result r = read_as(read_vcard, read_file(kExports + "/" + c.file), "test.vcf");
    ASSERT_TRUE(r.ok) << c.file << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.file;
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.file;
  }
}

}  // namespace
