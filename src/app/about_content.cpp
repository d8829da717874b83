#include "app/about_content.h"

#include "app/utf8_text.h"
#include "xml/char_conversion.h"

namespace td {

AboutContent aboutContent(const VersionRecord& record) {
  AboutContent content;
  if (!record.valid) {
    content.caption = QStringLiteral("About");
    content.lines << QStringLiteral("No version information available.");
    return content;
  }
  // The version block's texts are in the code page it declares, Windows-1252.
  const auto fromVersionBlock = [](const std::string& text) { return fromUtf8(AnsiToUtf8(text)); };
  // "About" and the product's name, so the box is not taken for the main window, whose
  // title is the product's name too.
  const QString product = fromVersionBlock(record.productName);
  content.caption =
      product.isEmpty() ? QStringLiteral("About") : QStringLiteral("About ") + product;
  auto add = [&](const char* label, const std::string& value, bool emptyLineAfter) {
    if (value.empty()) return;
    content.lines << QString::fromLatin1(label) + fromVersionBlock(value);
    if (emptyLineAfter) content.lines << QString();
  };
  add("Product Version:   ", record.productVersion, false);
  add("By:   ", record.companyName, true);
  add("", record.fileDescription, false);
  add("File Version:   ", record.fileVersion, true);
  add("Copyright:   ", record.legalCopyright, true);
  add("", record.comments, false);
  return content;
}

}  // namespace td
