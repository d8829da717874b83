#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

#include "xmlrpc/rpc_interfaces.h"

namespace td {

enum class FeatureList { NonTryout, Tryout };

// What the main window shows of one key: the marked key type, the value labels, and the
// captions and marks of the two feature lists. The window draws it; the rules live here.
// Every change emits changed(), so a record that fails half-way has shown the members read
// before the failure.
class ConfigurationDisplay : public QObject {
  Q_OBJECT

 public:
  static constexpr int kKeyTypeRows = 8;
  static constexpr int kFeatureRows = 32;

  struct Row {
    QString caption;
    bool marked = false;
  };

  explicit ConfigurationDisplay(QObject* parent = nullptr);

  // Reads "keyno", "tdmajorversion", "visitorlicensecount", "hardlimit", "softlimit",
  // "keytype", "nontryoutfeatures" and "tryoutfeatures" in that order, each shown before
  // the next is read. A missing member or one of another type raises the value model's
  // exception; what was shown before stays. A key type outside 1 to 8 marks no row.
  void showRecord(const IRpcStruct& record);
  // Row i takes the i-th member's value, in document order; rows beyond the members keep
  // their captions, and members beyond the 32nd have no row. Marks stay.
  void setFeatureCaptions(const IRpcStruct& catalogue, FeatureList list);
  void setFeatureMarks(std::uint32_t mask, FeatureList list);
  // Unmarks every row and sets every value label to "0"; captions stay.
  void clear();
  // Rows whose caption is exactly "undefined" show "..." instead, tryout list first.
  void replaceUndefinedCaptions();

  const Row& keyTypeRow(int row) const { return keyTypes_.at(static_cast<std::size_t>(row)); }
  const Row& featureRow(FeatureList list, int row) const {
    return features(list).at(static_cast<std::size_t>(row));
  }
  const QString& tdVersion() const { return tdVersion_; }
  const QString& visitorLicenses() const { return visitorLicenses_; }
  const QString& hardLimit() const { return hardLimit_; }
  const QString& softLimit() const { return softLimit_; }
  const QString& tryoutCount() const { return tryoutCount_; }

 signals:
  void changed();

 private:
  using FeatureRows = std::array<Row, kFeatureRows>;
  FeatureRows& features(FeatureList list) {
    return list == FeatureList::Tryout ? tryout_ : nonTryout_;
  }
  const FeatureRows& features(FeatureList list) const {
    return list == FeatureList::Tryout ? tryout_ : nonTryout_;
  }
  void setLabel(QString& label, const IRpcStruct& record, const char* member);

  std::array<Row, kKeyTypeRows> keyTypes_;
  FeatureRows nonTryout_;
  FeatureRows tryout_;
  QString tdVersion_ = QStringLiteral("0");
  QString visitorLicenses_ = QStringLiteral("0");
  QString hardLimit_ = QStringLiteral("0");
  QString softLimit_ = QStringLiteral("0");
  QString tryoutCount_ = QStringLiteral("0");
};

}  // namespace td
