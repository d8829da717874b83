/*
 * Tests TRpcClientParser by parsing reply bodies built with reply and member and rendering each
 * result with describe, so every case compares against one expected string. Cases cover scalar and
 * nested values, members with empty or missing values, faults, E600 and E601 error results for
 * empty or unusable bodies, every truncation of a reply, what may follow the root, depth and size
 * limits raised as exceptions, conversion of each reply to UTF-8, and external entities that must
 * read no files. Parsers reused across Parse calls check that nothing of one reply carries into
 * the next.
 */
#include "xmlrpc/rpc_client_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/conversion.h"
#include "platform/errors.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {
namespace {

// A compact picture of a value: "text" for strings, i:, d:, b:, t:, 64: for the scalars,
// {key=value,...} for structs, [value,...] for arrays, E<code>:<text> for errors.
std::string describe(const IRpcCustomItem& item) {
  // Recurses into struct members and array items, so a nested result is rendered depth-first in
  // the order the parser stored it.
  switch (item.GetDataType()) {
    case dtString:
      return "\"" + item.GetAsString() + "\"";
    case dtInteger:
      return "i:" + std::to_string(item.GetAsInteger());
    case dtFloat:
      return "d:" + floatToStr(item.GetAsFloat());
    case dtBoolean:
      return item.GetAsBoolean() ? "b:1" : "b:0";
    case dtDateTime:
      return "t:" + DateTimeToISO(item.GetAsDateTime());
    case dtBase64:
      return "64:" + item.GetAsBase64Raw();
    case dtStruct: {
      const RpcStructPtr value = item.GetAsStruct();
      std::string out = "{";
      for (int i = 0; i < value->Count(); ++i) {
        if (i > 0) out += ",";
        // The key list and the item list share indexes, so a lost or shifted member shows up as a
        // wrong name=value pair.
        out +=
            value->GetKeyList()[static_cast<std::size_t>(i)] + "=" + describe(*value->GetItems(i));
      }
      return out + "}";
    }
    case dtArray: {
      const RpcArrayPtr value = item.GetAsArray();
      std::string out = "[";
      for (int i = 0; i < value->Count(); ++i) {
        if (i > 0) out += ",";
        out += describe(*value->GetItems(i));
      }
      return out + "]";
    }
    case dtError: {
      // Only an error item is cast to IRpcResult to read its code and message; the reference cast
      // throws std::bad_cast for any other item.
      const auto& result = dynamic_cast<const IRpcResult&>(item);
      return "E" + std::to_string(result.GetErrorCode()) + ":" + result.GetErrorMsg();
    }
    default:
      // Any other data type renders as "none", which no expected text contains.
      return "none";
  }
}

// A reply with one parameter, laid out as servers do, with white space between the tags.
std::string reply(const std::string& value) {
  // CRLF line ends and indentation put white-space text between the tags, which the parser has to
  // ignore outside values.
  return "<?xml version=\"1.0\"?>\r\n<methodResponse>\r\n  <params>\r\n    <param>\r\n      "
         "<value>" +
         value + "</value>\r\n    </param>\r\n  </params>\r\n</methodResponse>\r\n";
}

std::string member(const std::string& name, const std::string& value) {
  return "\n  <member>\n    <name>" + name + "</name>\n    <value>" + value +
         "</value>\n  </member>";
}

// A fresh parser for each call, so these cases cannot see state left by an earlier reply.
std::string parse(const std::string& body) {
  TRpcClientParser parser;
  parser.Parse(body);
  return describe(*parser.RpcResult());
}

// Untyped values are strings with their white space kept, type tags match in any letter case,
// "[NULL]" gives an empty string, and &amp;lt; is decoded only once.
TEST(RpcClientParser, Values) {
  struct Case {
    std::string value;
    std::string expected;
  } cases[] = {
      {"plain text", "\"plain text\""},
      {"  padded  ", "\"  padded  \""},
      {"<string>a &amp;lt; b</string>", "\"a &lt; b\""},  // exactly the text that was sent
      {"<string>[NULL]</string>", "\"\""},
      {"<string></string>", "\"\""},
      {"<string>  </string>", "\"  \""},
      {"", "\"\""},
      {"<i4>-5</i4>", "i:-5"},
      {"<INT>7</INT>", "i:7"},
      {"<Double>1.5</Double>", "d:1.5"},
      {"<boolean>1</boolean>", "b:1"},
      {"<boolean>False</boolean>", "b:0"},
      {"<dateTime.iso8601>20240102T03:04:05</dateTime.iso8601>", "t:20240102T03:04:05"},
      {"<base64>aGk=</base64>", "64:aGk="},
      {"<string/>", "\"\""},
      // The text of a value is all its character data, whatever splits it.
      {"<string>ab<!-- x -->cd</string>", "\"abcd\""},
      {"a<?pi b?>c<!---->d", "\"acd\""},
      {"<string>a<![CDATA[<b> & ]]>c</string>", "\"a<b> & c\""},
      {"<![CDATA[x]]>", "\"x\""},
      {"\n  <struct>" + member(" a ", "<i4>1</i4>") + member("B", "x") + "\n  </struct>\n",
       "{ a =i:1,B=\"x\"}"},
      {"<array><data><value><i4>1</i4></value><value>x</value><value><string/></value>"
       "<value></value><value><struct>" +
           member("k", "<int>2</int>") + "</struct></value></data></array>",
       "[i:1,\"x\",\"\",\"\",{k=i:2}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse(reply(c.value)), c.expected);
  }
}

TEST(RpcClientParser, StructMembersAreNeitherLostNorShifted) {
  const std::string members =
      member("empty", "<string></string>") + member("blank", "<string> </string>") +
      member("null", "<string>[NULL]</string>") + member("untyped", "") +
      member("cdata", "<![CDATA[x]]>") + member("emptyElement", "<string/>") +
      member("noValue", "") + member("", "<i4>3</i4>") + member("last", "<i4>4</i4>");
  // Every member with an empty, blank, untyped or missing value still yields a string, and the
  // nameless member keeps its place under the key "". In the second reply, the member whose value
  // is <nil/> is dropped together with its name, and of two names before one value the last is
  // used.
  EXPECT_EQ(parse(reply("<struct>" + members + "</struct>")),
            "{empty=\"\",blank=\" \",null=\"\",untyped=\"\",cdata=\"x\",emptyElement=\"\","
            "noValue=\"\",=i:3,last=i:4}");
  // An empty name element is a name too; an unused name never names a later member.
  EXPECT_EQ(parse(reply("<struct><member><name/><value>a</value></member>"
                        "<member><name>x</name><name>y</name><value>b</value></member>"
                        "<member><name>z</name><value><nil/></value></member>"
                        "<member><name>w</name><value>c</value></member></struct>")),
            "{=\"a\",y=\"b\",w=\"c\"}");
}

TEST(RpcClientParser, NestedStructsKeepTheirNames) {
  const std::string inner =
      "<struct>" + member("e", "<string></string>") + member("f", "<i4>1</i4>") + "</struct>";
  const std::string array =
      "<array><data><value>" + inner + "</value><value>" + inner + "</value></data></array>";
  // Names inside the inner structs, even when the same struct appears twice in an array, neither
  // replace nor shift the outer names in, list and after.
  EXPECT_EQ(parse(reply("<struct>" + member("in", inner) + member("list", array) +
                        member("after", "z") + "</struct>")),
            "{in={e=\"\",f=i:1},list=[{e=\"\",f=i:1},{e=\"\",f=i:1}],after=\"z\"}");
}

TEST(RpcClientParser, FaultsAndTopLevelValues) {
  const std::string fault = "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>" +
                            member("faultCode", "<int>4</int>") +
                            member("faultString", "Too many parameters") +
                            "</struct></value></fault></methodResponse>";
  TRpcClientParser parser;
  parser.Parse(fault);
  // The fault struct's faultCode and faultString become the result's error code and message rather
  // than a struct value.
  ASSERT_TRUE(parser.RpcResult()->IsError());
  EXPECT_EQ(parser.RpcResult()->GetErrorCode(), 4);
  EXPECT_EQ(parser.RpcResult()->GetErrorMsg(), "Too many parameters");
  // Of several top-level values the last wins.
  EXPECT_EQ(parse("<?xml version='1.0'?><methodResponse><params><param><value><i4>1</i4>"
                  "</value></param><param><value>two</value></param></params></methodResponse>"),
            "\"two\"");
}

TEST(RpcClientParser, UnusableBodiesGiveErrorResults) {
  // ok is a complete one-integer reply that the cases cut or extend; the string with trailing NULs
  // needs its length of 5, since the literal starts with a NUL and would otherwise read as empty.
  const std::string ok = reply("<i4>1</i4>");
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {"", "E600:The xml-rpc server returned a empty response"},
      {" \r\n\t ", "E600:The xml-rpc server returned a empty response"},
      {"<html><body>502 Bad Gateway</body></html>",
       "E601:Invalid payload received from xml-rpc server"},
      {ok.substr(0, 80) + std::string(1, '\0') + ok.substr(80),
       "E601:Invalid payload received from xml-rpc server"},
      {ok + std::string("\0\0 \r\n", 5), "i:1"},
      {"<?xml version='1.0'?><methodResponse><params><param><value><struct>" + member("a", "1"),
       "E601:Invalid payload received from xml-rpc server"},
      // Cut off: a struct or array still open at the end of the parameters.
      {reply("<struct>" + member("a", "1")), "E601:Invalid payload received from xml-rpc server"},
      {reply("<array><data><value>1</value>"), "E601:Invalid payload received from xml-rpc server"},
      // An empty or blank number, boolean or date is no value; dropping it would shift the
      // items after it.
      {reply("<i4/>"), "E601:Invalid payload received from xml-rpc server"},
      {reply("<struct>" + member("n", "<int> </int>") + "</struct>"),
       "E601:Invalid payload received from xml-rpc server"},
      {reply("<array><data><value><boolean></boolean></value></data></array>"),
       "E601:Invalid payload received from xml-rpc server"},
      {reply("<array><data><value><double/></value></data></array>"),
       "E601:Invalid payload received from xml-rpc server"},
      {reply("<dateTime.iso8601>\n</dateTime.iso8601>"),
       "E601:Invalid payload received from xml-rpc server"},
      {"<?xml version='1.0'?><methodResponse><params><param><value><array><data>",
       "E601:Invalid payload received from xml-rpc server"},
  };
  // Only empty or all-white-space bodies give 600; a NUL at offset 80, inside the reply, gives
  // 601, while NULs and white space after the root's close are ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.body));
    EXPECT_EQ(parse(c.body), c.expected);
  }
}

// Whatever the place a reply is cut at, even between two whole values, the cut reply is
// refused; only the close of its root makes it whole.
TEST(RpcClientParser, EveryCutOfAReplyIsRefused) {
  const std::string whole =
      reply("<struct>" + member("a", "<i4>1</i4>") +
            member("list",
                   "<array><data><value>x</value><value><string>HELLO</string></value>"
                   "</data></array>") +
            member("b", "<![CDATA[y]]>") + "</struct>");
  // rfind('>') finds the close of methodResponse, so rootClosed leaves out only the trailing
  // "\r\n" of reply.
  const std::size_t rootClosed = whole.rfind('>') + 1;
  // Every prefix from the empty one up to one byte short of the root's close is tried; size 0 is
  // empty and gives E600, the rest E600 or E601.
  for (std::size_t size = 0; size < rootClosed; ++size) {
    SCOPED_TRACE(whole.substr(0, size));
    const std::string outcome = parse(whole.substr(0, size));
    // rfind(prefix, 0) == 0 checks that the outcome starts with the prefix.
    EXPECT_TRUE(outcome.rfind("E600:", 0) == 0 || outcome.rfind("E601:", 0) == 0) << outcome;
  }
  // Cut right after the root's '>', the reply parses in full, so the trailing line end is not
  // needed.
  EXPECT_EQ(parse(whole.substr(0, rootClosed)), "{a=i:1,list=[\"x\",\"HELLO\"],b=\"y\"}");
}

TEST(RpcClientParser, WhatMayFollowTheRoot) {
  const std::string whole = reply("<i4>1</i4>");
  const std::string unusable = "E601:Invalid payload received from xml-rpc server";
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {whole + "<!-- end -->\n<?pi x?>\r\n\t ", "i:1"},
      {whole + "x", unusable},
      {whole + "<![CDATA[]]>", unusable},
      {whole + "<value/>", unusable},
      {whole + "<methodResponse><params><param><value>2</value></param></params>", unusable},
      // The root is the reply's, in any letter case, and no other element.
      {"<?xml version='1.0'?><MethodResponse><params><param><value>a</value></param></params>"
       "</METHODRESPONSE>",
       "\"a\""},
      {"<?xml version='1.0'?><methodCall><params><param><value>a</value></param></params>"
       "</methodCall>",
       unusable},
      {"<?xml version='1.0'?><r><methodResponse><params><param><value>a</value></param>"
       "</params></methodResponse></r>",
       unusable},
      {"<?xml version='1.0'?><methodResponse><params><param><value>a</value></param></params>"
       "</x></methodResponse>",
       unusable},
  };
  // Only comments, PIs and white space may follow the root; text, even an empty CDATA section, or
  // another element makes the reply unusable. A root other than methodResponse, a wrapper around
  // it, or an end tag that does not match is unusable too.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.body));
    EXPECT_EQ(parse(c.body), c.expected);
  }
}

// Replies that would nest without end or take more memory than the values may have are
// refused as a whole, with a message saying why.
TEST(RpcClientParser, LimitsOfOneReply) {
  TRpcClientParser parser;
  std::string members;
  // 1001 opening member tags, one more than the depth of 1000 that the message names.
  for (int i = 0; i < 1001; ++i) members += "<member>";
  try {
    parser.Parse(reply("<struct>" + members));
    FAIL() << "no exception";
  } catch (const EXmlRpcError& error) {
    EXPECT_EQ(error.message(), "The xml-rpc reply nests members more than 1000 deep");
  }
  // Quotes count as entities, six bytes each: 100 MiB of them pass the 512 MiB limit.
  const std::string quotes(100 << 20, '"');
  // 100 << 20 is 104857600 quote bytes; at six bytes each they count as 600 MiB, above the 512 MiB
  // limit.
  try {
    parser.Parse(reply("<array><data><value><![CDATA[" + quotes + "]]></value></data></array>"));
    FAIL() << "no exception";
  } catch (const EXmlRpcError& error) {
    EXPECT_EQ(error.message(), "The xml-rpc reply holds more values than fit in 512 MiB of memory");
  }
  // The same parser reads a normal reply after a limit was hit.
  parser.Parse(reply("<i4>3</i4>"));
  EXPECT_EQ(describe(*parser.RpcResult()), "i:3");
}

TEST(RpcClientParser, MalformedRepliesRaiseClearly) {
  TRpcClientParser parser;
  // Bad content inside a value is raised rather than turned into an E601 result: non-numeric i4
  // text as ConversionError, a faultCode struct without faultString as EXmlRpcError, and a member
  // without a name or a stray end tag as ListIndexError.
  EXPECT_THROW(parser.Parse(reply("<i4>seven</i4>")), ConversionError);
  EXPECT_THROW(parser.Parse(reply("<struct>" + member("faultCode", "<i4>1</i4>") + "</struct>")),
               EXmlRpcError);
  EXPECT_THROW(parser.Parse(reply("<struct><member><value>1</value></member></struct>")),
               ListIndexError);
  EXPECT_THROW(parser.Parse(reply("</struct>")), ListIndexError);
  std::string deep;
  // Arrays nested 1001 deep hit the same depth limit as members.
  for (int i = 0; i < 1001; ++i) deep += "<array><data><value>";
  try {
    parser.Parse(reply(deep));
    FAIL() << "no exception";
  } catch (const EXmlRpcError& error) {
    EXPECT_NE(error.message().find("1000"), std::string::npos);
  }
  // Nothing of a failed parse leaks into the next one.
  parser.Parse(reply("<struct><member><name>a</name><value><i4>1</i4></value></member>"));
  parser.Parse(reply("<struct>" + member("k", "v") + "</struct>"));
  EXPECT_EQ(describe(*parser.RpcResult()), "{k=\"v\"}");
}

// Each reply's text, fault strings and member names alike, comes out as UTF-8, whatever the
// previous reply declared.
TEST(RpcClientParser, EncodingOfEachReply) {
  // Puts the same text in a member name and its value, and appends to the value a character
  // reference beyond 16 bits, which is expected in its four-byte UTF-8 form.
  const auto body = [](std::string_view text) {
    return "<methodResponse><params><param><value><struct><member><name>" + std::string(text) +
           "</name><value>" + std::string(text) +
           " &#x1F600;</value></member></struct></value></param></params></methodResponse>";
  };
  const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC";
  // One parser serves all cases, so each reply's declared encoding, or the lack of one, must
  // replace the previous reply's.
  TRpcClientParser parser;
  struct Case {
    std::string prolog;
    std::string text;
  } cases[] = {
      {"<?xml version='1.0' encoding='UTF-8'?>", utf8},
      {"<?xml version='1.0'?>", utf8},
      {"<?xml version='1.0' encoding='ISO-8859-1'?>", "caf\xE9 &#8364;"},
      {"<?xml version='1.0' encoding='Windows-1252'?>", "caf\xE9 \x80"},
      {"<?xml version='1.0' encoding='us-ascii'?>", utf8},  // RPC::XML echoing UTF-8
      {"<?xml version='1.0' encoding='us-ascii'?>", "caf\xE9 \x80"},
      {"<!-- xml -->", utf8},
  };
  // A missing declaration or a missing prolog reads as UTF-8. The ISO-8859-1 and Windows-1252
  // texts give the same UTF-8, and under us-ascii both UTF-8 bytes and the Windows-1252 bytes are
  // accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prolog + c.text);
    parser.Parse(c.prolog + body(c.text));
    const RpcStructPtr members = parser.RpcResult()->GetAsStruct();
    ASSERT_EQ(members->Count(), 1);
    EXPECT_EQ(members->GetKeyList()[0], utf8);
    EXPECT_EQ(members->GetItems(0)->GetAsString(), utf8 + " \xF0\x9F\x98\x80");
  }
  // A fault string in ISO-8859-1 that mixes a raw byte with a character reference is converted as
  // well.
  parser.Parse(
      "<?xml version='1.0' encoding='ISO-8859-1'?><methodResponse><fault><value><struct>"
      "<member><name>faultCode</name><value><int>4</int></value></member><member><name>"
      "faultString</name><value>Schl\xFCssel &#937;</value></member></struct></value></fault>"
      "</methodResponse>");
  EXPECT_EQ(parser.RpcResult()->GetErrorMsg(), "Schl\xC3\xBCssel \xCE\xA9");
}

TEST(RpcClientParser, UnsupportedEncodingIsNamed) {
  TRpcClientParser parser;
  parser.Parse(
      "<?xml version='1.0' encoding='UTF-16'?><methodResponse><params><param><value>"
      "x</value></param></params></methodResponse>");
  // An encoding the parser cannot read gives result code 601, with a message that quotes the
  // declared name.
  EXPECT_EQ(parser.RpcResult()->GetErrorCode(), 601);
  EXPECT_NE(parser.RpcResult()->GetErrorMsg().find("\"UTF-16\""), std::string::npos);
  // The name is the server's: only printable ASCII of it is shown.
  parser.Parse("<?xml version='1.0' encoding='x\x1B[2J'?><methodResponse/>");
  // The control byte in the name is shown as '?', and the printable rest is kept.
  EXPECT_NE(parser.RpcResult()->GetErrorMsg().find("\"x?[2J\""), std::string::npos);
}

// A reply names a local file as an external entity: its text must never reach the result.
TEST(RpcClientParser, RepliesReadNoFilesTheyName) {
  // A temporary file holding "secret", named by its full path in a SYSTEM entity.
  const auto path = std::filesystem::temp_directory_path() / "td_reply_secret.txt";
  std::ofstream(path) << "secret";
  const std::string body =
      "<?xml version='1.0'?><!DOCTYPE methodResponse [<!ENTITY secret SYSTEM '" + path.string() +
      "'><!ENTITY who 'entity'>]>" +
      "<methodResponse><params><param><value><string>[&secret;|&who;]"
      "</string></value></param></params></methodResponse>";
  // The SYSTEM entity expands to nothing while the internal entity who expands, so only the file's
  // text is missing; EXPECT_EQ does not return early, so the file is removed even when the check
  // fails.
  EXPECT_EQ(parse(body), "\"[|entity]\"");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace td
