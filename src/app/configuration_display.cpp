/*
 * Fills the key display's state from the value model's structs. The constructor gives every row a
 * built-in caption. showRecord reads one key record member by member into the labels, the key-type
 * mark and both feature lists, and setFeatureCaptions replaces captions by position once a
 * catalogue arrives. Feature marks come from decimal mask text, bit i marking row i. Each step
 * emits changed() on its own, so the window redraws between steps and a failure leaves the members
 * read before it on screen.
 */
#include "app/configuration_display.h"

#include <algorithm>

#include "app/feature_mask.h"
#include "app/utf8_text.h"
#include "xmlrpc/rpc_item.h"

namespace td {
namespace {

// The editions by their own names: the box they stand in says they are dongle types, and
// the product's name before each would not fit the window's width.
const char* const kKeyTypeCaptions[ConfigurationDisplay::kKeyTypeRows] = {
    "Personal",  "Standard",   "Professional", "Enterprise",
    "Education", "Evaluation", "Network",      "Developer"};

// Built-in captions until the catalogue arrives; empty entries read "undefined".
const char* const kNonTryoutCaptions[ConfigurationDisplay::kFeatureRows] = {"Drawing",
                                                                            "Sheet Metal",
                                                                            "Surface Modelling",
                                                                            "Assemblies",
                                                                            "Rendering",
                                                                            "Animation",
                                                                            "Stress Analysis",
                                                                            "Bill of Materials",
                                                                            "PDF Export",
                                                                            "Vector Import",
                                                                            "Vector Export",
                                                                            "Scripting",
                                                                            "Network Licence",
                                                                            "Library Access",
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            nullptr,
                                                                            "Maintenance"};
// Only ten entries; the other 22 are value-initialised to null, and the constructor stops reading
// this table at row 10 anyway, so rows 10 to 31 start as "undefined".
const char* const kTryoutCaptions[ConfigurationDisplay::kFeatureRows] = {
    "Photo Rendering", "Motion Study", "Cloud Storage",   "Team Review",   "CNC Output",
    "Point Clouds",    "Translators",  "Tolerance Check", "Cost Estimate", "Batch Print"};

// The placeholder caption. replaceUndefinedCaptions looks for exactly this text, so a catalogue
// caption that reads "undefined" is replaced as well.
const QString kUndefined = QStringLiteral("undefined");

// Keyed read by member name. What happens on a missing or mistyped member is left to the value
// model's calls; nothing here checks first.
std::int32_t readInteger(const IRpcStruct& record, const char* member) {
  return record.GetItems(record.IndexOf(member))->GetAsInteger();
}

// Same keyed read as readInteger, taking the member as text.
std::string readString(const IRpcStruct& record, const char* member) {
  return record.GetItems(record.IndexOf(member))->GetAsString();
}

}  // namespace

// Marks start false and labels "0" from the member initialisers; only the captions need filling
// here.
ConfigurationDisplay::ConfigurationDisplay(QObject* parent) : QObject(parent) {
  for (int row = 0; row < kKeyTypeRows; ++row) {
    keyTypes_[static_cast<std::size_t>(row)].caption = QString::fromLatin1(kKeyTypeCaptions[row]);
  }
  for (int row = 0; row < kFeatureRows; ++row) {
    const auto index = static_cast<std::size_t>(row);
    nonTryout_[index].caption =
        kNonTryoutCaptions[row] ? QString::fromLatin1(kNonTryoutCaptions[row]) : kUndefined;
    tryout_[index].caption =
        (row < 10 && kTryoutCaptions[row]) ? QString::fromLatin1(kTryoutCaptions[row]) : kUndefined;
  }
}

// Shows the member as a decimal number and redraws at once, so each label appears before the next
// member is read; e.g. hardlimit -5 shows "-5".
void ConfigurationDisplay::setLabel(QString& label, const IRpcStruct& record, const char* member) {
  label = QString::number(readInteger(record, member));
  emit changed();
}

void ConfigurationDisplay::showRecord(const IRpcStruct& record) {
  // keyno is read but not shown: a record lacking it fails here, before any label changes.
  readInteger(record, "keyno");
  setLabel(tdVersion_, record, "tdmajorversion");
  setLabel(visitorLicenses_, record, "visitorlicensecount");
  setLabel(hardLimit_, record, "hardlimit");
  setLabel(softLimit_, record, "softlimit");

  // Key types count from 1: keytype 3 marks row 2, "Professional". Because every mark is cleared
  // first, 0, 9 or a negative value leave no row marked.
  const std::int32_t keyType = readInteger(record, "keytype");
  for (auto& row : keyTypes_) row.marked = false;
  if (keyType >= 1 && keyType <= kKeyTypeRows) {
    keyTypes_[static_cast<std::size_t>(keyType - 1)].marked = true;
  }
  emit changed();

  // Each mask text is parsed into a 32-bit value; e.g. "5" marks non-tryout rows 0 and 2,
  // "Drawing" and "Surface Modelling", and unmarks all others.
  setFeatureMarks(featureMaskFromText(readString(record, "nontryoutfeatures")),
                  FeatureList::NonTryout);
  setFeatureMarks(featureMaskFromText(readString(record, "tryoutfeatures")), FeatureList::Tryout);
}

void ConfigurationDisplay::setFeatureCaptions(const IRpcStruct& catalogue, FeatureList list) {
  // By position, not by name: names carry no meaning, and a name used twice would make a
  // keyed read show the first member's caption in both rows.
  auto& rows = features(list);
  // The count is capped at 32: a 40-member catalogue sets all 32 rows, and a 5-member one sets
  // rows 0 to 4 and leaves the rest as they were.
  const int count = std::min(catalogue.Count(), kFeatureRows);
  // Captions are written straight into the rows, so a failure part-way through keeps those already
  // set; the catch only redraws and rethrows.
  try {
    for (int index = 0; index < count; ++index) {
      rows[static_cast<std::size_t>(index)].caption =
          fromUtf8(catalogue.GetItems(index)->GetAsString());
    }
  } catch (...) {
    emit changed();  // the captions set before the bad member stay on screen
    throw;
  }
  emit changed();
}

// All 32 rows are rewritten, so earlier marks never survive; e.g. mask 0x80000001 marks row 0 and
// row 31 ("Maintenance" in the built-in non-tryout list).
void ConfigurationDisplay::setFeatureMarks(std::uint32_t mask, FeatureList list) {
  auto& rows = features(list);
  for (int bit = 0; bit < kFeatureRows; ++bit) {
    rows[static_cast<std::size_t>(bit)].marked = ((mask >> bit) & 1u) != 0;
  }
  emit changed();
}

// Both feature lists and the key types are unmarked, and all five labels, tryout count included,
// return to "0" as at construction.
void ConfigurationDisplay::clear() {
  for (auto& row : keyTypes_) row.marked = false;
  for (auto& row : nonTryout_) row.marked = false;
  for (auto& row : tryout_) row.marked = false;
  for (QString* label : {&tdVersion_, &hardLimit_, &softLimit_, &visitorLicenses_, &tryoutCount_}) {
    *label = QStringLiteral("0");
  }
  emit changed();
}

// Captions a catalogue has set are kept; only rows still reading the placeholder change, so a
// second call finds nothing to do.
void ConfigurationDisplay::replaceUndefinedCaptions() {
  for (auto* rows : {&tryout_, &nonTryout_}) {
    for (auto& row : *rows) {
      if (row.caption == kUndefined) row.caption = QStringLiteral("...");
    }
  }
  emit changed();
}

}  // namespace td
