#pragma once

#include <QString>
#include <QStringList>

#include "app/version_info.h"

namespace td {

// The About box's caption and the lines of its text, built from a version record. Each
// label ends in three blanks; the lines after the company, the file version and the
// copyright are followed by an empty line; empty values give no line at all.
struct AboutContent {
  QString caption;
  QStringList lines;
};

AboutContent aboutContent(const VersionRecord& record);

}  // namespace td
