/*
 * Builds the reply documents of the differential tests and turns every reading of them into one
 * comparable JSON picture, an array whose first entry names the kind. replyForms assembles bodies
 * from the empty and split value forms in four placements, plus fixed edge cases. replyFormScripts
 * serves each body on its own scripted connection. pythonReadings hands all bodies, hex-encoded,
 * to a Python script in one run. pictureOf and pictureOfTdrpc picture the client's and the
 * command-line tool's results the same way, and expectedReading decides which picture the client
 * must match.
 */
#include "support/reply_forms.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "codec/base64.h"
#include "platform/utf8.h"
#include "support/child_process.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_struct.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td::test {
namespace {

using Json = nlohmann::json;

// One named value form; value is spliced verbatim into every placement replyForms builds, so it
// must be a complete value element.
struct Form {
  const char* name;
  const char* value;  // a whole value element
};

// Each entry yields four documents in replyForms. The empty forms cover both self-closing and
// open-close spellings, and the split forms let the client's joining of text around a comment,
// processing instruction or CDATA section be compared with Python's.
constexpr Form kForms[] = {
    {"empty value element", "<value/>"},
    {"value with nothing in it", "<value></value>"},
    {"blank untyped value", "<value> \n </value>"},
    {"empty string element", "<value><string/></value>"},
    {"string with nothing in it", "<value><string></string></value>"},
    {"laid-out empty string", "<value>\n  <string/>\n</value>"},
    {"blank string", "<value><string> </string></value>"},
    {"empty base64 element", "<value><base64/></value>"},
    {"base64 holding a line break", "<value><base64>\n</base64></value>"},
    {"base64 holding a line break reference", "<value><base64>&#10;</base64></value>"},
    {"empty struct element", "<value><struct/></value>"},
    {"struct with nothing in it", "<value><struct></struct></value>"},
    {"empty array element", "<value><array/></value>"},
    {"array with an empty data element", "<value><array><data/></array></value>"},
    {"array with nothing in its data", "<value><array><data></data></array></value>"},
    {"empty int", "<value><int/></value>"},
    {"empty i4", "<value><i4></i4></value>"},
    {"blank double", "<value><double> </double></value>"},
    {"empty boolean", "<value><boolean/></value>"},
    {"blank date", "<value><dateTime.iso8601>\n</dateTime.iso8601></value>"},
    {"string split by a comment", "<value><string>ab<!-- x -->cd</string></value>"},
    {"untyped text split by a processing instruction", "<value>ab<?pi x?>cd</value>"},
    {"string split by CDATA", "<value><string>a<![CDATA[<b> & ]]>c</string></value>"},
    {"base64 split by a comment", "<value><base64>aG<!-- x -->k=</base64></value>"},
    {"int split by a comment", "<value><int>1<!-- x -->2</int></value>"},
    {"non-ASCII text split by a comment",
     "<value><string>caf\xC3\xA9<!-- x --> \xE2\x82\xAC</string></value>"},
};

// Wraps one value element as the single parameter of a complete response, so each form is read as
// the whole result.
std::string reply(const std::string& value) {
  return "<?xml version=\"1.0\"?>\n<methodResponse><params><param>" + value +
         "</param></params></methodResponse>\n";
}

std::string member(const std::string& name, const std::string& value) {
  return "<member><name>" + name + "</name>" + value + "</member>";
}

// Members are concatenated as given, so their order in the string is the order a reader must keep.
std::string structOf(const std::string& members) {
  return "<value><struct>" + members + "</struct></value>";
}

std::string arrayOf(const std::string& values) {
  return "<value><array><data>" + values + "</data></array></value>";
}

// Writes lowercase hex, two digits per byte. Iterating as unsigned char keeps a byte such as 0xE9
// as "e9" rather than a sign-extended value. digits holds the two digits plus snprintf's
// terminator.
std::string hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  for (const unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

// Pictures one decoded item recursively as [kind, value...]; the shape must match what the Python
// side emits so the two compare with ==.
Json pictureOfItem(const IRpcCustomItem& item) {
  switch (item.GetDataType()) {
    // Text is UTF-8 on both sides and compared exactly.
    case dtString:
      return Json::array({"string", item.GetAsString()});
    case dtInteger:
      return Json::array({"int", item.GetAsInteger()});
    case dtFloat:
      return Json::array({"double", item.GetAsFloat()});
    case dtBoolean:
      return Json::array({"boolean", item.GetAsBoolean()});
    // Both sides write the date in the XML-RPC form, to the second.
    case dtDateTime:
      return Json::array({"dateTime", DateTimeToISO(item.GetAsDateTime())});
    // Python hands over the decoded bytes; compare those, not the base64 text.
    case dtBase64:
      return Json::array({"base64", hex(item.GetAsBase64Str())});
    // Members become an array of [name, picture] pairs in the struct's own key order, so a member
    // moved or dropped changes the picture. A plain JSON object would sort the keys and lose that
    // order.
    case dtStruct: {
      Json members = Json::array();
      const RpcStructPtr value = item.GetAsStruct();
      for (int i = 0; i < value->Count(); ++i) {
        members.push_back(Json::array({value->GetKeyList()[static_cast<std::size_t>(i)],
                                       pictureOfItem(*value->GetItems(i))}));
      }
      return Json::array({"struct", members});
    }
    case dtArray: {
      Json items = Json::array();
      const RpcArrayPtr value = item.GetAsArray();
      for (int i = 0; i < value->Count(); ++i) items.push_back(pictureOfItem(*value->GetItems(i)));
      return Json::array({"array", items});
    }
    // Any other data type pictures as ["none"].
    default:
      return Json::array({"none"});
  }
}

// Error 601 maps to the same ["unusable"] picture that Python's refusal gets, so both refusals
// compare equal. Any other code keeps its code and text.
Json faultPicture(int code, const std::string& utf8Text) {
  if (code == 601) return Json::array({"unusable"});
  return Json::array({"fault", code, utf8Text});
}

// tdrpc's JSON: plain JSON values, with {"base64": text} and {"dateTime.iso8601": text}.
Json pictureOfJson(const nlohmann::ordered_json& value) {
  // The checks run in order, and the integer check precedes the float check, so 3 stays int while
  // 3.5 becomes double.
  if (value.is_string()) return Json::array({"string", value.get<std::string>()});
  if (value.is_boolean()) return Json::array({"boolean", value.get<bool>()});
  if (value.is_number_integer()) return Json::array({"int", value.get<std::int64_t>()});
  if (value.is_number_float()) return Json::array({"double", value.get<double>()});
  if (value.is_null()) return Json::array({"none"});
  if (value.is_array()) {
    Json items = Json::array();
    for (const auto& item : value) items.push_back(pictureOfJson(item));
    return Json::array({"array", items});
  }
  // An object whose only key is base64 or dateTime.iso8601 is a typed scalar. Its base64 text is
  // decoded and hex-pictured like dtBase64, so both sides compare bytes.
  if (value.size() == 1 && value.contains("base64")) {
    return Json::array({"base64", hex(MimeDecodeString(value["base64"].get<std::string>()))});
  }
  if (value.size() == 1 && value.contains("dateTime.iso8601")) {
    return Json::array({"dateTime", value["dateTime.iso8601"].get<std::string>()});
  }
  // Any other object is a struct. ordered_json keeps tdrpc's member order, which the pair array
  // then preserves.
  Json members = Json::array();
  for (const auto& [key, item] : value.items()) {
    members.push_back(Json::array({key, pictureOfJson(item)}));
  }
  return Json::array({"struct", members});
}

// Characters from every plane, as text and as references, in member names and values; a
// struct member per plane. Each plane's first assigned-looking position, a middle one and its
// last character before the two non-characters that end every plane (which XML excludes).
std::string everyPlane() {
  // Each plane contributes one member. For example, plane 2 with offset 0x4E2D gives code point
  // 0x24E2D, written both as its UTF-8 bytes and as "&#x24E2D;", and plane 16 reaches 0x10FFFD.
  std::string members;
  for (char32_t plane = 0; plane <= 16; ++plane) {
    std::string text;
    std::string references;
    for (const char32_t offset : {char32_t{0xA0}, char32_t{0x4E2D}, char32_t{0xFFFD}}) {
      const char32_t codePoint = plane * 0x10000 + offset;
      utf8::appendCodePoint(text, codePoint);
      // 16 bytes fits the longest reference, "&#x10FFFD;", which is ten characters plus the
      // terminator.
      char reference[16];
      std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(codePoint));
      references += reference;
    }
    members += member("plane " + std::to_string(plane) + " " + text,
                      "<value><string>" + text + " " + references + "</string></value>");
  }
  // The non-character U+FDD0 is XML text and kept; so are C1 controls and bidi overrides.
  members += member("kept", "<value>\xEF\xB7\x90 &#xFDD0; \xC2\x85 \xE2\x80\xAE &#x2067;</value>");
  return reply(structOf(members));
}

// Shorthand for the documented readings below, which are plain strings except for the struct.
Json stringPicture(const std::string& text) {
  return Json::array({"string", text});
}

}  // namespace

// Each form gets four placements: top level; a struct member between before and after; an array
// between an int and a string; and nested, as a struct inside an array inside a struct followed by
// a last member. The neighbours show whether an odd form shifts or swallows adjacent values.
std::vector<ReplyDocument> replyForms() {
  std::vector<ReplyDocument> documents;
  const std::string before = member("before", "<value><i4>1</i4></value>");
  const std::string after = member("after", "<value>z</value>");
  for (const Form& form : kForms) {
    const std::string name = form.name;
    documents.push_back({name + ", top level", reply(form.value)});
    documents.push_back({name + ", in a struct member",
                         reply(structOf(before + member("form", form.value) + after))});
    documents.push_back(
        {name + ", in an array", reply(arrayOf("<value><i4>1</i4></value>" +
                                               std::string(form.value) + "<value>z</value>"))});
    const std::string inner = structOf(member("form", form.value) + after);
    documents.push_back(
        {name + ", nested", reply(structOf(member("list", arrayOf(inner + "<value>end</value>")) +
                                           member("last", "<value><i4>2</i4></value>")))});
  }
  // openStruct ends after one member with its struct and value left open. reply still appends the
  // closing param tags, so the cut falls at the end of the parameters.
  const std::string openStruct = "<value><struct><member><name>a</name><value>1</value></member>";
  documents.push_back({"struct open at the end of the parameters", reply(openStruct)});
  documents.push_back(
      {"array open at the end of the parameters", reply("<value><array><data><value>1</value>")});
  documents.push_back({"struct in an array open at the end of the parameters",
                       reply("<value><array><data>" + openStruct + "</data></array></value>")});
  // Built without reply because a fault carries a fault element instead of params.
  documents.push_back(
      {"fault with an empty text", "<?xml version=\"1.0\"?><methodResponse><fault>" +
                                       structOf(member("faultCode", "<value><int>4</int></value>") +
                                                member("faultString", "<value><string/></value>")) +
                                       "</fault></methodResponse>"});
  // A reply counts once its root has closed: a body cut anywhere before is refused, and
  // after the root only blanks, comments and processing instructions may follow.
  const std::string whole = reply("<value><i4>1</i4></value>");
  // rfind locates the root's closing tag. substr up to it cuts after the parameters, and rootEnd +
  // 10 keeps "</methodRe", cutting inside the closing tag.
  const std::size_t rootEnd = whole.rfind("</methodResponse>");
  documents.push_back(
      {"reply cut inside a string",
       "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>HELLO"});
  documents.push_back({"reply cut after its parameters", whole.substr(0, rootEnd)});
  documents.push_back({"reply cut inside its closing tag", whole.substr(0, rootEnd + 10)});
  documents.push_back({"blanks, a comment and a processing instruction after the root",
                       whole + "<!-- served in 2 ms -->\r\n<?trace id=7?>\n \t\n"});
  documents.push_back({"text after the root", whole + "HELLO"});
  // find('>') + 1 skips past the XML declaration, so the second copy is a bare root element
  // following the first.
  documents.push_back({"a second reply after the root", whole + whole.substr(whole.find('>') + 1)});
  documents.push_back(
      {"root element in capitals",
       "<?xml version=\"1.0\"?><METHODRESPONSE><params><param><value>a</value></param>"
       "</params></METHODRESPONSE>"});
  // The declared encoding governs the raw byte in the member name, while the numeric references
  // name characters independently of it.
  documents.push_back(
      {"Latin-1 reply with character references, laid out",
       "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<methodResponse>\n<params>\n <param>\n"
       "  <value>\n   <struct>\n    <member>\n     <name>caf\xE9</name>\n     <value>\n"
       "      <string>caf&#233; &#8364; &#60;&#38;&#62;</string>\n     </value>\n    </member>\n"
       "    <member>\n     <name>e</name>\n     <value>\n      <string/>\n     </value>\n"
       "    </member>\n   </struct>\n  </value>\n </param>\n</params>\n</methodResponse>\n"});
  documents.push_back({"characters from every plane", everyPlane()});
  documents.push_back(
      {"Windows-1252 reply",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><methodResponse><params><param>"
       "<value>\x80 \x93quoted\x94 caf\xE9 &#x1F600;</value></param></params></methodResponse>"});
  // Python refuses what follows; the client reads it as documented.
  const std::string fffd = "\xEF\xBF\xBD";
  // The documents from here on carry a documented reading, which expectedReading uses only when
  // Python refuses them. The name states the rule that the expected U+FFFD count follows.
  documents.push_back(
      {"invalid UTF-8, one U+FFFD per maximal subpart",
       reply("<value><struct>" +
             member("k\xC3", "<value>a\xF0\x9F\x98 b\xED\xA0\x80 c\xC0\xAF</value>") +
             "</struct></value>"),
       Json::array({"struct", Json::array({Json::array(
                                  {"k" + fffd, stringPicture("a" + fffd + " b" + fffd + fffd +
                                                             fffd + " c" + fffd + fffd)})})})});
  // References to a surrogate, a non-character, a value beyond U+10FFFF and a control character
  // each become U+FFFD. The reference to U+10FFFF names a valid character and stays.
  documents.push_back({"references to no XML character",
                       reply("<value>&#xD800;&#xFFFE;&#x110000;&#1;|&#x10FFFF;</value>"),
                       stringPicture(fffd + fffd + fffd + fffd + "|\xF4\x8F\xBF\xBF")});
  // The raw bytes conflict with the declared encoding, and the expected reading keeps them
  // unchanged as UTF-8.
  documents.push_back(
      {"UTF-8 declared US-ASCII, as RPC::XML echoes it",
       "<?xml version=\"1.0\" encoding=\"us-ascii\"?><methodResponse><params><param><value>"
       "<string>\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80</string></value></param></params>"
       "</methodResponse>",
       stringPicture("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80")});
  return documents;
}

// Each script waits until the whole call, ending in </methodCall>, has arrived before replying.
// Content-Length counts body bytes, so multibyte and invalid sequences still get an exact length,
// and the default Close ending follows. Scripts stay in document order, so connection i serves
// document i.
std::vector<LoopbackServer::Script> replyFormScripts(const std::vector<ReplyDocument>& documents) {
  std::vector<LoopbackServer::Script> scripts;
  for (const ReplyDocument& document : documents) {
    scripts.push_back(LoopbackServer::Script()
                          .expect("</methodCall>")
                          .send("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                std::to_string(document.body.size()) + "\r\n\r\n" + document.body));
  }
  return scripts;
}

nlohmann::json expectedReading(const ReplyDocument& document, const nlohmann::json& python) {
  // documented defaults to null, meaning the document is expected to read as Python reads it.
  if (document.documented.is_null()) return python;
  // Python refuses the document; the client's reading is the documented one.
  if (python != Json::array({"unusable"})) return Json::array({"python read it", python});
  return document.documented;
}

std::vector<nlohmann::json> pythonReadings(const std::vector<ReplyDocument>& documents) {
  // Bodies are sent as hex because some hold bytes that are not valid UTF-8, which nlohmann's dump
  // rejects inside a JSON string.
  Json bodies = Json::array();
  for (const ReplyDocument& document : documents) bodies.push_back(hex(document.body));
  // The process id in the name keeps concurrent test processes from sharing the file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("td_reply_forms_" + std::to_string(::getpid()) + ".json");
  // The temporary stream is flushed and closed at the end of this statement, before Python starts.
  std::ofstream(file) << bodies.dump();
  ChildProcess python({"python3", sourcePath("tests/support/python_reads.py"), file.string()});
  const std::string output = python.readAll(60000);
  const int status = python.wait(10000);
  // The file is removed before the status check, so a failing run leaves no file behind.
  std::filesystem::remove(file);
  if (status != 0)
    throw std::runtime_error("python_reads.py failed with status " + std::to_string(status));
  const Json readings = Json::parse(output);
  // One reading per document keeps index i paired with document i for expectedReading.
  if (!readings.is_array() || readings.size() != documents.size()) {
    throw std::runtime_error("python_reads.py gave no reading per document: " + output);
  }
  return std::vector<Json>(readings.begin(), readings.end());
}

nlohmann::json pictureOf(const IRpcResult& result) {
  if (result.IsError()) {
    return faultPicture(result.GetErrorCode(), result.GetErrorMsg());
  }
  // A successful result is pictured as its value item.
  return pictureOfItem(result);
}

nlohmann::json pictureOfTdrpc(const std::string& output, int status) {
  // Status 0 means a value was printed and 1 a fault. Any other status, or output that is not
  // JSON, gives a failure picture carrying the raw output for the trace.
  if (status != 0 && status != 1) return Json::array({"failed", output});
  // Parsing without exceptions returns a discarded value on bad input instead of throwing, and
  // ordered_json keeps member order for pictureOfJson.
  const auto value = nlohmann::ordered_json::parse(output, nullptr, false);
  if (value.is_discarded()) return Json::array({"failed", output});
  if (status == 1) {
    // Missing fields fall back to code 0 and empty text, and a 601 fault still maps to unusable
    // through faultPicture.
    return faultPicture(value.value("faultCode", 0), value.value("faultString", std::string()));
  }
  return pictureOfJson(value);
}

}  // namespace td::test
