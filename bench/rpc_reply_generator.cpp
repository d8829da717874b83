/*
 * Builds an XML-RPC methodResponse text whose single struct holds `records` numbered record
 * structs and one `list` array of `listItems` strings. The values come from a small generator
 * seeded with a constant, so the same arguments always give the same text. Each record cycles
 * through five value kinds by field index, and every member is written with the same fixed
 * indentation by appendMember.
 */
#include "rpc_reply_generator.h"

#include <string_view>

namespace td::bench {
namespace {

// Member count per record, chosen so the large reply comes to about 10 MB.
constexpr int kMembersPerRecord = 30;

// Writes one struct member; `typedValue` must already carry its type tag and any escaping, since
// it is copied as it stands.
void appendMember(std::string& out, std::string_view name, std::string_view typedValue) {
  out += "        <member>\n          <name>";
  out += name;
  out += "</name>\n          <value>";
  out += typedValue;
  out += "</value>\n        </member>\n";
}

}  // namespace

std::string generateRpcReply(std::size_t records, std::size_t listItems) {
  std::string out;
  // A size estimate of about 5000 bytes a record and 80 a list item; for 2,000 records and 20,000
  // items that is 11,601,024 bytes. A larger text still works, only with reallocation.
  out.reserve(records * 5000 + listItems * 80 + 1024);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <params>\n    <param>\n"
      "      <value><struct>\n";
  std::uint32_t seed = 2024;
  // Each call advances the seed and returns its upper 24 bits, so every `n` is below 16777216.
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (std::size_t record = 0; record < records; ++record) {
    out +=
        "  <member>\n    <name>record" + std::to_string(record) + "</name>\n    <value><struct>\n";
    for (int field = 0; field < kMembersPerRecord; ++field) {
      const std::string name = "field" + std::to_string(field);
      const std::uint32_t n = next();
      switch (field % 5) {
        case 0:
          appendMember(out, name,
                       "<string>Caf\xC3\xA9 &amp; cr\xC3\xA8me \xE2\x82\xAC" +
                           std::to_string(n % 1000) + " &lt;licence&gt; &#233;t&#233;</string>");
          break;
        case 1:
          // With `n` below 2^24, the int ranges from -4000000 to 12777215, so both signs appear.
          appendMember(out, name,
                       "<i4>" + std::to_string(static_cast<std::int32_t>(n) - 4000000) + "</i4>");
          break;
        case 2:
          // The fraction is not zero-padded: n = 100005 gives "5.95".
          appendMember(
              out, name,
              "<double>" + std::to_string(n % 100000) + "." + std::to_string(n % 97) + "</double>");
          break;
        case 3:
          appendMember(out, name, n % 2 == 0 ? "<boolean>1</boolean>" : "<boolean>0</boolean>");
          break;
        default:
          appendMember(out, name,
                       "<dateTime.iso8601>2024" + std::string(n % 9 < 9 ? "0" : "") +
                           std::to_string(n % 9 + 1) + "1" + std::to_string(n % 9) +
                           "T12:34:56</dateTime.iso8601>");
          break;
      }
    }
    out += "    </struct></value>\n  </member>\n";
  }
  out += "  <member>\n    <name>list</name>\n    <value><array><data>\n";
  for (std::size_t item = 0; item < listItems; ++item) {
    out +=
        "      <value><string>Stra\xC3\x9F"
        "e " +
        std::to_string(item) +
        ", M\xC3\xBCnchen &amp; Paris \xE2\x80\x93 \xE2\x82\xAC</string></value>\n";
  }
  out += "    </data></array></value>\n  </member>\n";
  out += "      </struct></value>\n    </param>\n  </params>\n</methodResponse>\n";
  return out;
}

}  // namespace td::bench
