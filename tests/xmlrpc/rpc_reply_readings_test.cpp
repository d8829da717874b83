// What the response parser reads from every reply it has been shown: the differential reply
// forms, the fuzz seeds, small hostile shapes, generated replies and a table of scalar texts,
// each read as a text (every value with its type, the error result, the exception raised with
// its message) and compared with the reading recorded in data/reply_readings.txt. Work on the
// parser's speed must leave every one of these readings as it is; a change that means to alter
// one records the file again (TD_RECORD_READINGS=1) and shows the difference in review.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/exception.h"
#include "rpc_reply_generator.h"
#include "support/hostile_replies.h"
#include "support/reply_forms.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_client_parser.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

// The readings file is in the source tree under TD_SOURCE_DIR, so recording overwrites the kept
// copy rather than one in the build directory.
const std::filesystem::path kReadingsFile =
    std::filesystem::path(TD_SOURCE_DIR) / "tests/xmlrpc/data/reply_readings.txt";
// A longer reading is recorded by its length and checksum, so that the file stays readable.
constexpr std::size_t kLongestKept = 4096;

// One named reply body; the name becomes the "== " header of its section in the readings file.
struct Reply {
  std::string name;
  std::string body;
};

// Printable ASCII as it is, every other byte as \xNN: the readings compare bytes exactly.
std::string shownText(std::string_view text) {
  // A quote or backslash gets a backslash in front, bytes 0x20 to 0x7E pass through, and any other
  // byte becomes \xNN in upper-case hex, so a zero byte shows as \x00.
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Five chars hold the four of \xNN and the terminating null.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string number(double value) {
  char text[32];
  // %.17g prints enough significant digits to tell any two doubles apart, so a one-bit change in a
  // parsed value shows in the reading.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Appends the value's type and value, then recurses into structs and arrays, putting each child on
// a new line with two more spaces of indent per level.
void readItem(std::string& out, const IRpcCustomItem& item, const std::string& indent) {
  switch (item.GetDataType()) {
    case dtString:
      // A string shows both its decoded and its raw view, so entity handling is recorded in both
      // directions.
      out += "string " + shownText(item.GetAsString()) + " raw " + shownText(item.GetAsRawString());
      break;
    case dtInteger:
      out += "int " + std::to_string(item.GetAsInteger());
      break;
    case dtFloat:
      out += "double " + number(item.GetAsFloat());
      break;
    case dtBoolean:
      out += item.GetAsBoolean() ? "boolean true" : "boolean false";
      break;
    case dtDateTime:
      out += "dateTime " + number(item.GetAsDateTime());
      break;
    case dtBase64:
      // Base64 is shown only in raw form, recording what the parser kept without decoding it.
      out += "base64 " + shownText(item.GetAsBase64Raw());
      break;
    case dtStruct: {
      const RpcStructPtr value = item.GetAsStruct();
      out += "struct of " + std::to_string(value->Count());
      for (int i = 0; i < value->Count(); ++i) {
        // Member names are taken from GetKeyList by position, matching GetItems(i).
        out += "\n" + indent + "  " + shownText(value->GetKeyList()[static_cast<std::size_t>(i)]) +
               ": ";
        readItem(out, *value->GetItems(i), indent + "  ");
      }
      break;
    }
    case dtArray: {
      const RpcArrayPtr value = item.GetAsArray();
      out += "array of " + std::to_string(value->Count());
      for (int i = 0; i < value->Count(); ++i) {
        out += "\n" + indent + "  ";
        readItem(out, *value->GetItems(i), indent + "  ");
      }
      break;
    }
    // dtNone and any type not listed above read as "none".
    default:
      out += "none";
      break;
  }
}

std::string typeName(const std::exception& error) {
  int status = 0;
  // __cxa_demangle returns a malloc-allocated buffer, hence free as the deleter; on a nonzero
  // status the mangled name is used instead.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
  return status == 0 ? name.get() : typeid(error).name();
}

// The exception a parse raised, if any, then the result as it stands.
std::string readingOf(const std::string& body) {
  // A new parser for each body, so no reading depends on the one before it.
  TRpcClientParser parser;
  std::string out;
  try {
    parser.Parse(body);
  } catch (const Exception& error) {
    out += "raised " + typeName(error) + " " + shownText(error.message()) + "\n";
  }
  // The result is read even after an exception, so a reading also shows what a failed parse left
  // behind.
  const RpcResultPtr result = parser.RpcResult();
  // An error result prints its code and message instead of a value tree.
  if (result->IsError()) {
    out += "error " + std::to_string(result->GetErrorCode()) + " " +
           shownText(result->GetErrorMsg());
  } else {
    readItem(out, *result, "");
  }
  return out;
}

std::string checksum(std::string_view text) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  // Folds each byte into a 64-bit hash, XOR first and then multiply, and reports it with the
  // length, as in "5000 bytes, FNV-1a " followed by 16 hex digits.
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211u;
  char out[64];
  std::snprintf(out, sizeof out, "%zu bytes, FNV-1a %016llx", text.size(),
                static_cast<unsigned long long>(hash));
  return out;
}

std::string wrapped(const std::string& value) {
  // Puts one value inside a complete methodResponse params envelope.
  return "<?xml version=\"1.0\"?><methodResponse><params><param>" + value +
         "</param></params></methodResponse>";
}

// Each scalar text as the top-level value, in a struct member and in an array: the parser
// converts it on two paths.
void addScalars(std::vector<Reply>& replies) {
  struct Scalars {
    const char* type;
    std::vector<const char*> texts;
  };
  const std::vector<Scalars> table = {
      {"int",
       {"0", "-0", "+7", " 42 ", "\t\r\n-13\n", "2147483647", "-2147483648", "2147483648",
        "-2147483649", "007", "1.0", "1e3", "0x10", "--1", "+-1", "1 2", "a", "99999999999999999999"}},
      {"i4", {"12", "-12", " 5"}},
      {"double",
       {"0", "-0", "1.5", " -2.25 ", "1e300", "1e400", "-1e-400", ".5", "5.", "+.5", "1E-5",
        "123456789012345678901234567890", "0.1", "inf", "nan", "1,5", "1.5.5", "0x1p3", "e5",
        "4.9406564584124654e-324"}},
      {"boolean",
       {"1", "0", " 1 ", "true", "FALSE", "True", "2", "-1", "0.0", "1.5", "yes", "", "t", "01"}},
      {"dateTime.iso8601",
       {"20240131T12:34:56", "2024-01-31T12:34:56", "20240131T12:34:56Z", "20240131T12:34:56.789",
        "19991231T23:59:59", "00010101T00:00:00", "99991231T23:59:59", "20240230T00:00:00",
        "20241301T00:00:00", "20240131T24:00:00", "20240131T12:60:00", "20240131T12:34:60",
        "20240131T12:34", "2024013112:34:56", "2024x131T12:34:56", " 20240131T12:34:56",
        "20240131T1:2:3xxxx", "-0240131T12:34:56", "+0240131T12:34:56"}},
      {"base64", {"aGVsbG8=", "aGVs\nbG8=", " aGVsbG8= ", "!!", "&#10;"}},
      {"string",
       {"&lt;&gt;&amp;&quot;&apos;", "&amp;lt;", "a&b", "&#38;lt;", "&unknown;", "[NULL]",
        " [NULL] ", "'\"<>", "\t\r\n", "&#x26;&#60;", "caf\xC3\xA9", "<![CDATA[&amp;<>]]>"}},
  };
  for (const Scalars& scalars : table) {
    for (const char* text : scalars.texts) {
      // Each type and text pair gives three replies: the value at top level, as member m of a
      // struct followed by member n, and first in an array followed by a second value. The untyped
      // "after" that follows shows whether a bad scalar disturbs the next value.
      const std::string value = std::string("<value><") + scalars.type + ">" + text + "</" +
                                scalars.type + "></value>";
      // The name holds the escaped text, so blanks and control characters stay visible in the
      // section header.
      const std::string name = std::string(scalars.type) + " " + shownText(text);
      replies.push_back({name + ", top level", wrapped(value)});
      replies.push_back(
          {name + ", in a struct",
           wrapped("<value><struct><member><name>m</name>" + value +
                   "</member><member><name>n</name><value>after</value></member></struct></value>")});
      replies.push_back({name + ", in an array", wrapped("<value><array><data>" + value +
                                                         "<value>after</value></data></array></value>")});
    }
  }
}

// Untyped values and names as servers lay them out: the blanks between tags belong to no
// value, the blanks inside an untyped value or a name are its text.
void addLayouts(std::vector<Reply>& replies) {
  const std::vector<std::pair<const char*, const char*>> layouts = {
      {"blank untyped value between tags",
       "<value><struct>\n  <member>\n    <name> padded name </name>\n    <value>  </value>\n"
       "  </member>\r\n\t<member><name>b</name><value>\n\t<int>1</int>\n</value></member>\n"
       "</struct></value>"},
      {"untyped text around a comment", "<value> a <!-- c --> b </value>"},
      {"text between values in an array",
       "<value><array><data> loose <value>x</value> text </data></array></value>"},
      {"text inside a struct outside members",
       "<value><struct>stray<member><name>a</name><value>1</value></member></struct></value>"},
      {"member with two names", "<value><struct><member><name>a</name><name>b</name>"
                                "<value>1</value></member></struct></value>"},
      {"member without a name",
       "<value><struct><member><value>1</value></member></struct></value>"},
      {"value holding a typed value and text",
       "<value>before<string>s</string>after</value>"},
      {"two typed elements in one value", "<value><int>1</int><string>s</string></value>"},
      {"tags in mixed letter case", "<VALUE><Struct><MEMBER><Name>k</Name><value><I4>3</I4>"
                                    "</value></MEMBER></Struct></VALUE>"},
      {"tags with attributes and blanks",
       "<value a=\"1\" ><string  x='&amp;' >s</string ></value >"},
      {"unknown element around a value", "<value><foo><int>3</int></foo></value>"},
      {"array closed by a struct end tag",
       "<value><struct><member><name>a</name><value><array><data><value>1</value>"
       "</data></struct></value></member></struct></value>"},
      {"end tag of a struct never opened", "<value></struct></value>"},
      {"nil element", "<value><nil/></value>"},
      {"long text with every entity",
       "<value><string>&lt;tag attr=&quot;v&quot;&gt; &amp;amp; &apos;q&apos; &#169; &#x20AC; "
       "\xE2\x82\xAC</string></value>"},
  };
  for (const auto& [name, value] : layouts) replies.push_back({name, wrapped(value)});
  // The two fault bodies test the fault rules: a code given as a string, and a fault with no
  // faultString member.
  replies.push_back({"fault with a string code",
                     "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>"
                     "faultCode</name><value><string>4</string></value></member><member><name>"
                     "faultString</name><value>Too many &lt;params&gt;</value></member></struct>"
                     "</value></fault></methodResponse>"});
  replies.push_back({"fault without a text",
                     "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>"
                     "faultCode</name><value><int>4</int></value></member></struct></value>"
                     "</fault></methodResponse>"});
  // An empty body, a body of blanks only, and one without an XML declaration each record what the
  // parser raises or leaves.
  replies.push_back({"empty body", ""});
  replies.push_back({"blank body", " \r\n\t"});
  replies.push_back({"body without the letters xml", "<methodResponse></methodResponse>"});
  // The zero byte and "b" follow the closing methodResponse tag, and the value opened inside is
  // never closed.
  replies.push_back({"zero byte inside", wrapped("<value>a") + std::string(1, '\0') + "b"});
  replies.push_back({"unsupported encoding",
                     "<?xml version=\"1.0\" encoding=\"EBCDIC-\x01\"?><methodResponse/>"});
  // An internal DOCTYPE entity used twice in a value records whether the parser expands entity
  // definitions.
  replies.push_back({"DOCTYPE with an entity",
                     "<?xml version=\"1.0\"?><!DOCTYPE methodResponse [<!ENTITY e \"&lt;x&gt;\">"
                     "]><methodResponse><params><param><value>&e;&e;</value></param></params>"
                     "</methodResponse>"});
}

// Readings are compared section by section, so the replies are appended in a fixed order: reply
// forms, then corpus seeds, hostile shapes, generated replies, scalars and layouts.
std::vector<Reply> allReplies() {
  std::vector<Reply> replies;
  for (const test::ReplyDocument& document : test::replyForms()) {
    replies.push_back({"form: " + document.name, document.body});
  }
  for (const char* corpus : {"fuzz/corpus/rpc_client_parser", "fuzz/corpus/xml_scanner"}) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TD_SOURCE_DIR) / corpus)) {
      files.push_back(entry.path());
    }
    // directory_iterator gives no defined order, so the seed files are sorted by path to keep
    // sections in the same place on every run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream body;
      body << in.rdbuf();
      replies.push_back({std::string("seed: ") + corpus + "/" + file.filename().string(),
                         body.str()});
    }
  }
  for (const test::HostileShapeInfo& shape : test::hostileShapes()) {
    // Each hostile shape is built at two sizes, 600 and 60000 bytes, so both a small and a large
    // body are read.
    for (const std::size_t bytes : {std::size_t{600}, std::size_t{60000}}) {
      replies.push_back({std::string("hostile: ") + shape.name + " " + std::to_string(bytes),
                         test::hostileReply(shape.shape, bytes)});
    }
  }
  replies.push_back({"generated: 1 record, 2 items", bench::generateRpcReply(1, 2)});
  replies.push_back({"generated: 1 MB", bench::smallRpcReply()});
  addScalars(replies);
  addLayouts(replies);
  return replies;
}

std::string allReadings() {
  std::string out;
  for (const Reply& reply : allReplies()) {
    std::string reading = readingOf(reply.body);
    // A reading longer than kLongestKept is replaced by its length and checksum, so a large
    // generated reply changes the file by one line.
    if (reading.size() > kLongestKept) reading = "reading of " + checksum(reading);
    out += "== " + reply.name + "\n" + reading + "\n";
  }
  return out;
}

// The recorded readings split at their "== " headers, so a failure names the reply.
std::vector<std::string> sections(const std::string& readings) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < readings.size()) {
    std::size_t next = readings.find("\n== ", at);
    // Each section runs from one header to just before the next: the newline found at next is kept
    // with the earlier section and the next one starts at "==". With no further header, the last
    // section runs to the end of the text.
    next = next == std::string::npos ? readings.size() : next + 1;
    out.push_back(readings.substr(at, next - at));
    at = next;
  }
  return out;
}

TEST(RpcReplyReadings, EveryReplyReadsAsRecorded) {
  const std::string actual = allReadings();
  // With TD_RECORD_READINGS set, the test writes the current readings over the file and skips
  // rather than compare.
  if (std::getenv("TD_RECORD_READINGS") != nullptr) {
    std::filesystem::create_directories(kReadingsFile.parent_path());
    std::ofstream(kReadingsFile, std::ios::binary) << actual;
    GTEST_SKIP() << "recorded " << kReadingsFile;
  }
  std::ifstream in(kReadingsFile, std::ios::binary);
  ASSERT_TRUE(in) << kReadingsFile << " is missing; record it with TD_RECORD_READINGS=1";
  std::ostringstream recorded;
  recorded << in.rdbuf();
  const std::vector<std::string> expected = sections(recorded.str());
  const std::vector<std::string> got = sections(actual);
  // Counts are compared first so the loop never indexes past the shorter list; a reply added or
  // removed fails here, while a changed reading fails its own section, which names the reply.
  ASSERT_EQ(expected.size(), got.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], got[i]);
}

}  // namespace
}  // namespace td
