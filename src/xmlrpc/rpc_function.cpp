/*
 * Writes a call as an XML-RPC request, response or fault document, with CRLF line breaks and a
 * blank line after each tag. The request and response wrap the parameter lines that appendParams
 * writes from this array, while the fault is a fixed struct of faultCode and faultString. SetError
 * clears the call before it records the code and the text.
 */
#include "xmlrpc/rpc_function.h"

#include "platform/conversion.h"
#include "xmlrpc/rpc_writer.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {
namespace {

constexpr std::string_view kProlog = "<?xml version=\"1.0\"?>\r\n\r\n";

}  // namespace

void TRpcFunction::Clear() {
  errorCode_ = 0;
  objectMethod_.clear();
  TRpcCustomArray::Clear();
}

void TRpcFunction::SetError(std::int32_t code, std::string_view message) {
  // Copied before Clear, so a message that views objectMethod_ still holds its text after Clear
  // empties that string.
  std::string text(message);
  Clear();
  errorCode_ = code;
  errorMsg_ = std::move(text);
}

void TRpcFunction::GetBodyXML(std::string& lines) const {
  appendParams(lines, *this);
}

std::string TRpcFunction::GetRequestXML() const {
  std::string xml;
  // Roughly what a parameter takes, so a long call grows its buffer once or twice at most.
  xml.reserve(256 + static_cast<std::size_t>(Count()) * 128);
  xml += kProlog;
  xml += "<methodCall>\r\n\r\n";
  xml += "   <methodName>";
  // The name goes through entity encoding, like the fault text below, so characters such as "<" or
  // "&" in it cannot end the element early.
  appendEncodedEntities(xml, objectMethod_);
  xml += "</methodName>\r\n\r\n";
  GetBodyXML(xml);
  xml += "</methodCall>\r\n\r\n";
  return xml;
}

std::string TRpcFunction::GetResponseXML() const {
  // Only a code above 0 gives a fault: after SetError(-1, ...) the ordinary response, with the
  // parameters, is written.
  if (errorCode_ > 0) return GetErrorXML();
  std::string xml;
  xml += kProlog;
  xml += "<methodResponse>\r\n\r\n";
  GetBodyXML(xml);
  xml += "</methodResponse>\r\n\r\n";
  return xml;
}

std::string TRpcFunction::GetErrorXML() const {
  std::string xml;
  xml += kProlog;
  xml +=
      "<methodResponse>\r\n\r\n"
      "   <fault>\r\n\r\n"
      "      <value>\r\n\r\n"
      "        <struct>\r\n\r\n"
      "            <member>\r\n\r\n"
      "               <name>faultCode</name>\r\n\r\n"
      "               <value><int>";
  appendInt(xml, errorCode_);
  xml +=
      "</int></value>\r\n\r\n"
      "               </member>\r\n\r\n"
      "            <member>\r\n\r\n"
      "               <name>faultString</name>\r\n\r\n"
      "               <value><string>";
  appendEncodedEntities(xml, errorMsg_);
  xml +=
      "</string></value>\r\n\r\n"
      "               </member>\r\n\r\n"
      "            </struct>\r\n\r\n"
      "         </value>\r\n\r\n"
      "      </fault>\r\n\r\n"
      "   </methodResponse>\r\n\r\n";
  return xml;
}

}  // namespace td
