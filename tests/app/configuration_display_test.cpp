/*
 * Tests `ConfigurationDisplay`, which holds the label texts, the key-type rows and two lists of
 * feature rows with marks and captions. `showRecord` reads a key record's members one at a time
 * and updates the display after each, so a missing or mistyped member throws `EXmlRpcError` and
 * leaves what was already shown. `setFeatureCaptions` sets captions from a catalogue by position,
 * and `setFeatureMarks` sets marks from a bit mask. `clear` resets the values and marks but keeps
 * the captions.
 */
#include "app/configuration_display.h"

#include <gtest/gtest.h>

#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

// Builds a record with every member `showRecord` reads. The key type and both masks vary, and the
// masks are passed as decimal text.
std::shared_ptr<TRpcStruct> record(int keyType, const char* nonTryout, const char* tryout) {
  auto value = std::make_shared<TRpcStruct>();
  value->AddItem("keyno", 17);
  value->AddItem("tdmajorversion", 12);
  value->AddItem("visitorlicensecount", 3);
  value->AddItem("hardlimit", -2);
  value->AddItem("softlimit", 5);
  value->AddItem("keytype", keyType);
  value->AddItem("nontryoutfeatures", nonTryout);
  value->AddItem("tryoutfeatures", tryout);
  return value;
}

// Collects the indices of the marked rows, so a test can compare the whole set at once.
std::vector<int> markedRows(const ConfigurationDisplay& display, FeatureList list) {
  std::vector<int> rows;
  for (int row = 0; row < ConfigurationDisplay::kFeatureRows; ++row) {
    if (display.featureRow(list, row).marked) rows.push_back(row);
  }
  return rows;
}

std::vector<int> markedKeyTypes(const ConfigurationDisplay& display) {
  std::vector<int> rows;
  for (int row = 0; row < ConfigurationDisplay::kKeyTypeRows; ++row) {
    if (display.keyTypeRow(row).marked) rows.push_back(row);
  }
  return rows;
}

// Before any record, every label reads "0". The built-in captions leave gaps: non-tryout rows 14
// to 30 and tryout rows from 10 on read "undefined", until `replaceUndefinedCaptions` turns them
// into "...".
TEST(ConfigurationDisplay, StartsAtZeroWithBuiltInCaptions) {
  ConfigurationDisplay display;
  for (const QString& label : {display.tdVersion(), display.visitorLicenses(), display.hardLimit(),
                               display.softLimit(), display.tryoutCount()}) {
    EXPECT_EQ(label, "0");
  }
  EXPECT_NE(display.featureRow(FeatureList::NonTryout, 13).caption, "undefined");
  EXPECT_EQ(display.featureRow(FeatureList::NonTryout, 14).caption, "undefined");
  EXPECT_EQ(display.featureRow(FeatureList::NonTryout, 30).caption, "undefined");
  EXPECT_NE(display.featureRow(FeatureList::NonTryout, 31).caption, "undefined");
  EXPECT_NE(display.featureRow(FeatureList::Tryout, 9).caption, "undefined");
  EXPECT_EQ(display.featureRow(FeatureList::Tryout, 10).caption, "undefined");
  EXPECT_TRUE(markedKeyTypes(display).empty());

  display.replaceUndefinedCaptions();
  EXPECT_EQ(display.featureRow(FeatureList::NonTryout, 14).caption, "...");
  EXPECT_EQ(display.featureRow(FeatureList::Tryout, 31).caption, "...");
  EXPECT_NE(display.featureRow(FeatureList::NonTryout, 31).caption, "...");
}

TEST(ConfigurationDisplay, RecordFillsLabelsKeyTypeAndMasks) {
  ConfigurationDisplay display;
  // Key type 1 marks row 0, so type n marks row n-1; type 8 below marks row 7. Mask "5" is bits 0
  // and 2, and 2147483648 is bit 31 alone.
  display.showRecord(*record(1, "5", "2147483648"));
  EXPECT_EQ(display.tdVersion(), "12");
  EXPECT_EQ(display.visitorLicenses(), "3");
  EXPECT_EQ(display.hardLimit(), "-2");
  EXPECT_EQ(display.softLimit(), "5");
  EXPECT_EQ(display.tryoutCount(), "0");  // not part of a record
  EXPECT_EQ(markedKeyTypes(display), std::vector<int>{0});
  EXPECT_EQ(markedRows(display, FeatureList::NonTryout), (std::vector<int>{0, 2}));
  EXPECT_EQ(markedRows(display, FeatureList::Tryout), std::vector<int>{31});

  // Every row is rewritten by the next record.
  display.showRecord(*record(8, "0", "4294967295"));
  EXPECT_EQ(markedKeyTypes(display), std::vector<int>{7});
  EXPECT_TRUE(markedRows(display, FeatureList::NonTryout).empty());
  EXPECT_EQ(markedRows(display, FeatureList::Tryout).size(), 32u);
}

TEST(ConfigurationDisplay, KeyTypeOutsideTheRowsMarksNoneButShowsTheMasks) {
  // Types 0 and 9 fall outside the rows for types 1 to 8, as do the int extremes. The earlier
  // record's key-type mark is still cleared, and mask "3" still marks rows 0 and 1.
  for (int keyType : {0, 9, -1, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(keyType);
    ConfigurationDisplay display;
    display.showRecord(*record(3, "0", "0"));
    display.showRecord(*record(keyType, "3", "1"));
    EXPECT_TRUE(markedKeyTypes(display).empty());
    EXPECT_EQ(markedRows(display, FeatureList::NonTryout), (std::vector<int>{0, 1}));
    EXPECT_EQ(markedRows(display, FeatureList::Tryout), std::vector<int>{0});
  }
}

// The record stops after `hardlimit`. The labels read before `softlimit` keep their new values,
// while the key type, which comes later in the reading order, stays unmarked.
TEST(ConfigurationDisplay, FailingMemberKeepsWhatWasShownBeforeIt) {
  auto partial = std::make_shared<TRpcStruct>();
  partial->AddItem("keyno", 1);
  partial->AddItem("tdmajorversion", 7);
  partial->AddItem("visitorlicensecount", 4);
  partial->AddItem("hardlimit", 9);
  partial->AddItem("keytype", 2);
  ConfigurationDisplay display;
  int changes = 0;
  QObject::connect(&display, &ConfigurationDisplay::changed, [&] { ++changes; });
  try {
    display.showRecord(*partial);
    FAIL() << "a record without softlimit was accepted";
  } catch (const EXmlRpcError& error) {
    EXPECT_STREQ(error.what(), "Key [softlimit] not found");
  }
  EXPECT_EQ(display.tdVersion(), "7");
  EXPECT_EQ(display.visitorLicenses(), "4");
  EXPECT_EQ(display.hardLimit(), "9");
  EXPECT_EQ(display.softLimit(), "0");
  EXPECT_TRUE(markedKeyTypes(display).empty());
  EXPECT_GE(changes, 3);  // the window was told about each value as it arrived

  // A member of the wrong type fails the same way.
  auto wrongType = record(1, "1", "1");
  // Replaces the tryout mask with a number instead of text. The non-tryout mask "1" is applied
  // before the tryout member fails, which shows the order in which the members are read.
  wrongType->Delete("tryoutfeatures");
  wrongType->AddItem("tryoutfeatures", 3);
  EXPECT_THROW(display.showRecord(*wrongType), EXmlRpcError);
  EXPECT_EQ(markedRows(display, FeatureList::NonTryout), std::vector<int>{0});
}

// Member names are matched in any case, and the first match is used: `hardlimit` stays 2 and the
// later 99 is ignored.
TEST(ConfigurationDisplay, MemberNamesMatchInAnyCaseFirstOneCounts) {
  auto value = std::make_shared<TRpcStruct>();
  for (const char* name :
       {"KEYNO", "TDMajorVersion", "visitorLicenseCount", "HardLimit", "SOFTLIMIT", "KeyType"}) {
    value->AddItem(name, 2);
  }
  value->AddItem("hardlimit", 99);  // a later duplicate does not count
  value->AddItem("NonTryoutFeatures", "1");
  value->AddItem("TryoutFeatures", "2");
  ConfigurationDisplay display;
  display.showRecord(*value);
  EXPECT_EQ(display.hardLimit(), "2");
  EXPECT_EQ(markedKeyTypes(display), std::vector<int>{1});
  EXPECT_EQ(markedRows(display, FeatureList::Tryout), std::vector<int>{1});
}

TEST(ConfigurationDisplay, CataloguesSetCaptionsInDocumentOrder) {
  ConfigurationDisplay display;
  // 0b11 marks tryout rows 0 and 1 directly, so the test can check that setting captions leaves
  // the marks alone.
  display.setFeatureMarks(0b11, FeatureList::Tryout);
  const QString before10 = display.featureRow(FeatureList::Tryout, 10).caption;

  TRpcStruct ten;
  // The names run from "z9" down to "z0", so captions follow member order, not names. A member
  // named "Error" is still taken as a caption.
  for (int i = 0; i < 10; ++i)
    ten.AddItem(i == 3 ? "Error" : "z" + std::to_string(9 - i), "F" + std::to_string(i));
  display.setFeatureCaptions(ten, FeatureList::Tryout);
  EXPECT_EQ(display.featureRow(FeatureList::Tryout, 0).caption, "F0");
  EXPECT_EQ(display.featureRow(FeatureList::Tryout, 3).caption, "F3");  // "Error" is a caption
  EXPECT_EQ(display.featureRow(FeatureList::Tryout, 9).caption, "F9");
  EXPECT_EQ(display.featureRow(FeatureList::Tryout, 10).caption, before10);
  EXPECT_EQ(markedRows(display, FeatureList::Tryout), (std::vector<int>{0, 1}));  // marks stay

  // Members beyond the 32nd have no row; duplicate names each keep their own caption.
  TRpcStruct forty;
  // Forty members all named "same" fill rows 0 to 31 with "G0" to "G31", and the last eight are
  // dropped.
  for (int i = 0; i < 40; ++i) forty.AddItem("same", "G" + std::to_string(i));
  display.setFeatureCaptions(forty, FeatureList::NonTryout);
  EXPECT_EQ(display.featureRow(FeatureList::NonTryout, 1).caption, "G1");
  EXPECT_EQ(display.featureRow(FeatureList::NonTryout, 31).caption, "G31");

  // Caption bytes are read as UTF-8, and an empty caption is kept as empty.
  TRpcStruct coded;
  coded.AddItem("a", "\xE2\x82\xAC and caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
  coded.AddItem("b", "");
  display.setFeatureCaptions(coded, FeatureList::NonTryout);
  EXPECT_EQ(display.featureRow(FeatureList::NonTryout, 0).caption,
            QString::fromUtf8("€ and café “q”"));
  EXPECT_EQ(display.featureRow(FeatureList::NonTryout, 1).caption, "");
}

// Both masks set every bit before the clear, so every feature row starts out marked.
TEST(ConfigurationDisplay, ClearUnmarksAndZeroesButKeepsCaptions) {
  ConfigurationDisplay display;
  TRpcStruct catalogue;
  catalogue.AddItem("a", "Kept");
  display.setFeatureCaptions(catalogue, FeatureList::NonTryout);
  display.showRecord(*record(4, "4294967295", "4294967295"));
  display.clear();
  EXPECT_TRUE(markedKeyTypes(display).empty());
  EXPECT_TRUE(markedRows(display, FeatureList::NonTryout).empty());
  EXPECT_TRUE(markedRows(display, FeatureList::Tryout).empty());
  for (const QString& label : {display.tdVersion(), display.visitorLicenses(), display.hardLimit(),
                               display.softLimit(), display.tryoutCount()}) {
    EXPECT_EQ(label, "0");
  }
  EXPECT_EQ(display.featureRow(FeatureList::NonTryout, 0).caption, "Kept");
}

}  // namespace
}  // namespace td
