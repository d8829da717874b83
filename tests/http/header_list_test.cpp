/*
 * Tests TIdHeaderList as a list of raw header lines read and written by field name. Reads find
 * names in any case, join continuation lines (those starting with a blank or TAB) unless
 * UnfoldOnRead is off, and trim the value. SetField rewrites a field in place, drops it with its
 * continuations on an empty value, or appends a new one. On write, long values are folded at
 * blanks, TABs or commas, and quoted strings stay whole. AddField must produce the same lines
 * SetField produces for a new name.
 */
#include "http/header_list.h"

#include <gtest/gtest.h>

namespace td {
namespace {

TEST(HeaderList, ReadsFieldsWithoutCaseAndUnfolds) {
  TIdHeaderList headers;
  headers.Add("X-A: one");
  headers.Add(" two");
  headers.Add("\tthree");
  headers.Add("Content-Type:  text/xml  ");
  headers.Add("no colon here");
  // " two" and "\tthree" continue the "X-A" line, so the read value joins all three parts with one
  // blank each.
  EXPECT_EQ(headers.ValueOf("x-a"), "one two three");
  // The value's surrounding blanks are trimmed: "  text/xml  " reads as "text/xml".
  EXPECT_EQ(headers.ValueOf("CONTENT-TYPE"), "text/xml");
  EXPECT_EQ(headers.NameAt(0), "X-A");
  // Index 4 is "no colon here", which has no colon and so no name.
  EXPECT_EQ(headers.NameAt(4), "");
  EXPECT_EQ(headers.IndexOfField(""), 1);  // a continuation line has no name either
  EXPECT_EQ(headers.ValueOf("missing"), "");
  // An index past the end yields an empty string rather than an error.
  EXPECT_EQ(headers.ValueAt(99), "");
  headers.UnfoldOnRead = false;
  EXPECT_EQ(headers.ValueOf("x-a"), "one");
}

TEST(HeaderList, SetFieldKeepsPlacesAndRemovesContinuations) {
  TIdHeaderList headers;
  headers.Add("content-type: a");
  headers.Add("Accept: x,");
  headers.Add(" y");
  headers.Add("Last: z");
  headers.SetField("Content-Type", "text/xml");
  EXPECT_EQ(headers.Get(0), "Content-Type: text/xml");
  headers.SetField("Accept", "");
  // The empty value removed "Accept: x," together with its continuation " y", so four lines became
  // two.
  EXPECT_EQ(headers.Lines(), (std::vector<std::string>{"Content-Type: text/xml", "Last: z"}));
  headers.SetField("Accept", "");  // absent: nothing happens
  headers.SetField("New", "v");
  EXPECT_EQ(headers.Get(2), "New: v");
  std::vector<std::string> all;
  headers.Add("new: w");
  // Every line named "new", in any case, gives its value, in list order.
  headers.ExtractAll("NEW", all);
  EXPECT_EQ(all, (std::vector<std::string>{"v", "w"}));
}

TEST(HeaderList, FoldsLongLinesAtBreakCharacters) {
  // 1024 is the line width that the later size check on Get(0) relies on.
  TIdHeaderList headers(1024);
  // A value without blank, TAB or comma is never cut: at most it moves whole onto a
  // continuation line after the blank of the separator.
  const std::string solid(100, 'a');
  TIdHeaderList narrow;
  narrow.SetField("X", solid);
  EXPECT_EQ(narrow.ValueOf("X"), solid);
  EXPECT_NE(narrow.Get(narrow.Count() - 1).find(solid), std::string::npos);

  // 2000 characters with blanks: cut after the last blank at or before 1024.
  std::string words;
  while (words.size() < 2000) words += "abcdefghi ";
  headers.SetField("X-Long", words);
  ASSERT_GE(headers.Count(), 2);
  EXPECT_LE(headers.Get(0).size(), 1024u);
  // The blank at the cut moves to the front of the continuation line instead of ending the first
  // line.
  EXPECT_NE(headers.Get(0).back(), ' ');
  EXPECT_EQ(headers.Get(1).front(), ' ');
  // The read value lacks the final blank because the value is trimmed.
  EXPECT_EQ(headers.ValueOf("x-long"), words.substr(0, words.size() - 1));

  // A quoted string is never split.
  const std::string quoted = "\"" + std::string(60, 'q') + " " + std::string(60, 'q') + "\"";
  narrow.SetField("Q", quoted);
  EXPECT_EQ(narrow.ValueOf("Q"), quoted);
  // Q's line is the last in the list, so no continuation line follows it.
  EXPECT_EQ(narrow.IndexOfField("Q") + 1, narrow.Count());
}

TEST(HeaderList, AddFieldWritesWhatSetFieldWritesForANewName) {
  std::string words;
  while (words.size() < 200) words += "abcdefghi ";
  for (const bool fold : {true, false}) {
    // The empty value writes nothing for either list, because SetField with an empty value for an
    // absent name changes nothing.
    for (const std::string& value : {std::string("text/xml  "), words, std::string()}) {
      TIdHeaderList added;
      TIdHeaderList set;
      for (TIdHeaderList* list : {&added, &set}) {
        list->FoldOnWrite = fold;
        list->Add("First: 1");
      }
      added.AddField("X-New", value);
      set.SetField("X-New", value);
      EXPECT_EQ(added.Lines(), set.Lines()) << "fold " << fold << ", value \"" << value << "\"";
    }
  }
}

}  // namespace
}  // namespace td
