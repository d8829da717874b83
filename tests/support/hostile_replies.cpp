/*
 * Builds XML-RPC reply bodies that grow with a size in bytes: each shape writes its opening after
 * the fixed head, appends copies of one unit while the closing text and the tail still fit, then
 * closes. What scales with `bytes` is only the count of units; fixed parts such as the 998 openers
 * of the deep shapes are written whatever the size. hostileShapes pairs every shape with a
 * printable name so tests can run over all of them.
 */
#include "support/hostile_replies.h"

#include <string_view>

namespace td::test {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\"?>\n<methodResponse><params><param><value>";
constexpr std::string_view kTail = "</value></param></params></methodResponse>\n";
// The deepest nesting the response parser takes is 1000 open structs and arrays.
constexpr int kLevels = 999;

// Opens one array level together with its first value; kCloseArray closes exactly that much.
constexpr std::string_view kOpenArray = "<array><data><value>";
constexpr std::string_view kCloseArray = "</value></data></array>";

std::string repeated(std::string_view unit, int times) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Appends unit as often as it fits while `reserve` bytes stay free below `bytes`.
void fill(std::string& out, std::string_view unit, std::size_t bytes, std::size_t reserve) {
  while (out.size() + unit.size() + reserve <= bytes) out += unit;
}

// A chain of kLevels arrays around one empty array, written as servers write arrays.
std::string chain() {
  // 998 opened levels plus the empty array make 999 arrays, the closes mirroring the opens.
  return repeated(kOpenArray, kLevels - 1) + "<array><data></data></array>" +
         repeated(kCloseArray, kLevels - 1);
}

}  // namespace

const std::vector<HostileShapeInfo>& hostileShapes() {
  static const std::vector<HostileShapeInfo> shapes = {
      {HostileShape::DeepTimesWide, "DeepTimesWide"},
      {HostileShape::DeepChains, "DeepChains"},
      {HostileShape::OpenRun, "OpenRun"},
      {HostileShape::References, "References"},
      {HostileShape::QuotesInCdata, "QuotesInCdata"},
      {HostileShape::WideStruct, "WideStruct"},
      {HostileShape::NamesWithoutValues, "NamesWithoutValues"},
      {HostileShape::TinyValues, "TinyValues"},
  };
  return shapes;
}

std::string hostileReply(HostileShape shape, std::size_t bytes) {
  std::string out;
  out.reserve(bytes);
  out += kHead;
  switch (shape) {
    case HostileShape::DeepTimesWide: {
      // Built before the units so its size can be kept free: the 998 closes plus the close of the
      // array opened just below.
      const std::string closing = repeated(kCloseArray, kLevels - 1) + "</data></array>";
      out += repeated(kOpenArray, kLevels - 1);
      out += "<array><data>";
      // The 999 arrays opened here put the empty array in each unit at the thousandth level.
      fill(out, "<value><array><data></data></array></value>", bytes,
           closing.size() + kTail.size());
      out += closing;
      break;
    }
    case HostileShape::DeepChains: {
      const std::string_view closing = "</data></array>";
      out += "<array><data>";
      // Each unit is a full 999-level chain inside one outer array, so every chain also reaches
      // the thousandth level.
      fill(out, "<value>" + chain() + "</value>", bytes, closing.size() + kTail.size());
      out += closing;
      break;
    }
    case HostileShape::OpenRun:
      // Nothing is kept free and the tail is skipped by returning, so the reply stops with every
      // value still open.
      fill(out, "<value>", bytes, 0);
      return out;
    case HostileShape::References: {
      const std::string_view closing = "</string>";
      out += "<string>";
      // Mixes the five named entities with one decimal and one hexadecimal character reference.
      fill(out, "&amp;&lt;&gt;&quot;&apos;&#233;&#x20AC;", bytes, closing.size() + kTail.size());
      out += closing;
      break;
    }
    case HostileShape::QuotesInCdata: {
      const std::string_view closing = "]]></string>";
      out += "<string><![CDATA[";
      fill(out, "\"", bytes, closing.size() + kTail.size());
      out += closing;
      break;
    }
    case HostileShape::WideStruct: {
      const std::string_view closing = "</struct>";
      out += "<struct>";
      // Members grow as their numbers get more digits, so fill's fixed unit does not fit; each
      // member is measured before it goes in, e.g. member 0 takes 57 bytes.
      for (int n = 0;; ++n) {
        const std::string number = std::to_string(n);
        const std::string member =
            "<member><name>m" + number + "</name><value><i4>" + number + "</i4></value></member>";
        if (out.size() + member.size() + closing.size() + kTail.size() > bytes) break;
        out += member;
      }
      out += closing;
      break;
    }
    case HostileShape::NamesWithoutValues: {
      const std::string_view closing = "</struct>";
      out += "<struct>";
      // Names stand directly in the struct, with no member or value element around them.
      fill(out, "<name>n</name>", bytes, closing.size() + kTail.size());
      out += closing;
      break;
    }
    case HostileShape::TinyValues: {
      const std::string_view closing = "</data></array>";
      out += "<array><data>";
      // Eight bytes per value, the shortest form an empty value can take.
      fill(out, "<value/>", bytes, closing.size() + kTail.size());
      out += closing;
      break;
    }
  }
  // Every shape but OpenRun ends here with the closing of the methodResponse.
  out += kTail;
  return out;
}

}  // namespace td::test
