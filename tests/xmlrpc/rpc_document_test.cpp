/*
 * Tests of the exact XML text written by the containers and TRpcFunction: request, response and
 * fault documents and bare value fragments. Expected text is built with lines(), so each expected
 * line is compared byte for byte, CR LF included. The documents put an empty line after every
 * line, escape markup characters, and indent nested values by fixed amounts rather than by depth.
 * The last test shows that a very deep value is written without one stack frame per level.
 */
#include <gtest/gtest.h>

#include "platform/date_time.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_function.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

// Joins lines, each followed by CR LF, so expected documents read line by line.
std::string lines(std::initializer_list<const char*> texts) {
  std::string result;
  for (const char* text : texts) {
    result += text;
    // An empty text adds a lone CR LF, which is how the expected documents express their blank
    // lines.
    result += "\r\n";
  }
  return result;
}

// The string parameter shows that <, & and double quotes are escaped; each document line is
// followed by an empty one.
TEST(RpcDocumentRequest, TwentyFourLineExample) {
  TRpcFunction call;
  call.SetObjectMethod("td.getDongleRecord");
  call.AddItem("a<b & \"c\"");
  call.AddItem(42);
  EXPECT_EQ(call.GetRequestXML(), lines({
                                      "<?xml version=\"1.0\"?>",
                                      "",
                                      "<methodCall>",
                                      "",
                                      "   <methodName>td.getDongleRecord</methodName>",
                                      "",
                                      "   <params>",
                                      "",
                                      "   <param>",
                                      "",
                                      "<value><string>a&lt;b &amp; &quot;c&quot;</string></value>",
                                      "",
                                      "   </param>",
                                      "",
                                      "   <param>",
                                      "",
                                      "<value><int>42</int></value>",
                                      "",
                                      "   </param>",
                                      "",
                                      "   </params>",
                                      "",
                                      "</methodCall>",
                                      "",
                                  }));
}

TEST(RpcDocumentRequest, ScalarParametersAndNestedStruct) {
  TRpcFunction call;
  call.SetObjectMethod("m");
  call.AddItem(true);
  call.AddItem(false);
  call.AddItem(-2.5);
  // The 750 milliseconds do not appear in the output, because the date is written only to whole
  // seconds.
  call.AddItemDateTime(encodeDate(2024, 1, 31) + encodeTime(8, 5, 9, 750));
  // Raw base64 is written verbatim between the base64 tags.
  call.AddItemBase64Raw("TWFu");
  auto member = std::make_shared<TRpcStruct>();
  member->AddItem("k", "v");
  call.AddItem(RpcStructPtr(member));
  call.InternalAddItem();  // an item without a value writes nothing between its param tags
  // The struct fragment ends with its own CR LF and the param writer adds another, giving two
  // empty lines before its closing param tag.
  EXPECT_EQ(call.GetRequestXML(),
            lines({
                "<?xml version=\"1.0\"?>",
                "",
                "<methodCall>",
                "",
                "   <methodName>m</methodName>",
                "",
                "   <params>",
                "",
                "   <param>",
                "",
                "<value><boolean>1</boolean></value>",
                "",
                "   </param>",
                "",
                "   <param>",
                "",
                "<value><boolean>0</boolean></value>",
                "",
                "   </param>",
                "",
                "   <param>",
                "",
                "<value><double>-2.5</double></value>",
                "",
                "   </param>",
                "",
                "   <param>",
                "",
                "<value><dateTime.iso8601>20240131T08:05:09</dateTime.iso8601></value>",
                "",
                "   </param>",
                "",
                "   <param>",
                "",
                "<value><base64>TWFu</base64></value>",
                "",
                "   </param>",
                "",
                "   <param>",
                "",
                "<value>",
                "  <struct>",
                "    <member>",
                "      <name>k</name>",
                "      <value><string>v</string></value>",
                "    </member>",
                "  </struct>",
                "</value>",
                "",
                "",
                "   </param>",
                "",
                "   <param>",
                "",
                "   </param>",
                "",
                "   </params>",
                "",
                "</methodCall>",
                "",
            }));
}

TEST(RpcDocumentFragments, EmptyArrayAndNoParameters) {
  // An empty array still writes its data tags; the closing lines use two and zero spaces where the
  // opening ones use four and two.
  EXPECT_EQ(TRpcArray().GetAsXML(),
            lines({"<value>", "  <array>", "    <data>", "  </data>", "</array>", "</value>"}));
  EXPECT_EQ(TRpcStruct().GetAsXML(), lines({"<value>", "  <struct>", "  </struct>", "</value>"}));
  TRpcFunction call;
  const std::string xml = call.GetRequestXML();
  // With no parameters the params tags are still written, with one empty line between them.
  EXPECT_NE(xml.find("   <params>\r\n\r\n   </params>\r\n\r\n"), std::string::npos);
}

// Nested containers restart at column zero whatever their depth, scalars inside an array are
// indented six spaces and struct members four.
TEST(RpcDocumentFragments, NestingKeepsFixedIndentation) {
  auto inner = std::make_shared<TRpcArray>();
  inner->AddItem(1);
  inner->AddItemBase64Raw("QQ==");
  auto value = std::make_shared<TRpcStruct>();
  value->AddItem("list", RpcArrayPtr(inner));
  value->AddItemBase64Raw("b64", "Qg==");
  // A member created without a value writes only its member tags, with no name or value.
  value->InternalAddItem("empty");
  // Member names are escaped like string values.
  value->AddItem("a<b", 0.5);
  TRpcArray outer;
  outer.AddItem(RpcStructPtr(value));
  outer.AddItem("x");
  EXPECT_EQ(outer.GetAsXML(), lines({
                                  "<value>",
                                  "  <array>",
                                  "    <data>",
                                  "<value>",
                                  "  <struct>",
                                  "    <member>",
                                  "      <name>list</name>",
                                  "<value>",
                                  "  <array>",
                                  "    <data>",
                                  "      <value><int>1</int></value>",
                                  "      <value><base64>QQ==      </base64></value>",
                                  "  </data>",
                                  "</array>",
                                  "</value>",
                                  "",
                                  "    </member>",
                                  "    <member>",
                                  "      <name>b64</name>",
                                  "      <value><base64>Qg==</base64></value>",
                                  "    </member>",
                                  "    <member>",
                                  "    </member>",
                                  "    <member>",
                                  "      <name>a&lt;b</name>",
                                  "      <value><double>0.5</double></value>",
                                  "    </member>",
                                  "  </struct>",
                                  "</value>",
                                  "",
                                  "      <value><string>x</string></value>",
                                  "  </data>",
                                  "</array>",
                                  "</value>",
                              }));
}

// With no error set, the parameters are written inside a methodResponse.
TEST(RpcDocumentResponse, ResponseOrFaultByErrorCode) {
  TRpcFunction call;
  call.AddItem(7);
  EXPECT_EQ(call.GetResponseXML(), lines({
                                       "<?xml version=\"1.0\"?>",
                                       "",
                                       "<methodResponse>",
                                       "",
                                       "   <params>",
                                       "",
                                       "   <param>",
                                       "",
                                       "<value><int>7</int></value>",
                                       "",
                                       "   </param>",
                                       "",
                                       "   </params>",
                                       "",
                                       "</methodResponse>",
                                       "",
                                   }));
  // Code -1 still yields a normal response with no fault element.
  call.SetError(-1, "negative codes are no fault");
  EXPECT_NE(call.GetResponseXML().find("<methodResponse>"), std::string::npos);
  EXPECT_EQ(call.GetResponseXML().find("<fault>"), std::string::npos);

  // Code 5 replaces the parameters with a fault struct holding the code and the escaped message;
  // GetErrorXML returns the same text.
  call.SetError(5, "a<b");
  const std::string fault = lines({
      "<?xml version=\"1.0\"?>",
      "",
      "<methodResponse>",
      "",
      "   <fault>",
      "",
      "      <value>",
      "",
      "        <struct>",
      "",
      "            <member>",
      "",
      "               <name>faultCode</name>",
      "",
      "               <value><int>5</int></value>",
      "",
      "               </member>",
      "",
      "            <member>",
      "",
      "               <name>faultString</name>",
      "",
      "               <value><string>a&lt;b</string></value>",
      "",
      "               </member>",
      "",
      "            </struct>",
      "",
      "         </value>",
      "",
      "      </fault>",
      "",
      "   </methodResponse>",
      "",
  });
  EXPECT_EQ(call.GetResponseXML(), fault);
  EXPECT_EQ(call.GetErrorXML(), fault);
}

TEST(RpcDocumentRequest, MethodNamesAreEncoded) {
  TRpcFunction call;
  call.SetObjectMethod("a<b");
  // Method names are escaped like string values.
  EXPECT_NE(call.GetRequestXML().find("<methodName>a&lt;b</methodName>"), std::string::npos);
}

TEST(RpcDocumentDepth, WritesDeepValuesWithoutRecursion) {
  constexpr int kDepth = 200'000;
  auto top = std::make_shared<TRpcArray>();
  IRpcArray* tail = top.get();
  // Each level appends one empty array to the previous, building a chain 200000 deep.
  for (int i = 0; i < kDepth; ++i) {
    auto next = std::make_shared<TRpcArray>();
    IRpcArray* raw = next.get();
    tail->AddItem(RpcArrayPtr(std::move(next)));
    tail = raw;
  }
  const std::string xml = top->GetAsXML();
  // 63 bytes of open and close lines per level, and the empty line after each nested one.
  EXPECT_EQ(xml.size(),
            static_cast<std::size_t>(kDepth + 1) * 63 + static_cast<std::size_t>(kDepth) * 2);
  // The last level's closing value line ends the text.
  EXPECT_EQ(xml.substr(xml.size() - 12), "\r\n</value>\r\n");
}

}  // namespace
}  // namespace td
