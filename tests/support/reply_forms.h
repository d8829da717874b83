#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "xmlrpc/rpc_interfaces.h"

namespace td::test {

// One reply body of the differential tests, named for the trace.
struct ReplyDocument {
  std::string name;
  std::string body;
  // For a document Python refuses (invalid UTF-8, mislabelled): what the client reads.
  nlohmann::json documented = nullptr;
};

// Replies in the forms real servers write: each empty form of a value, text split by a
// comment, a processing instruction or CDATA, each placed as the top-level value, in a struct
// member, in an array and nested (struct in array in struct) between values that must keep
// their places; structs and arrays cut off at the end of the parameters; replies cut off
// before their root closes, and what may and may not follow the root; a fault with an empty
// text; text from every Unicode plane, in UTF-8 and Windows-1252, and the invalid sequences and
// references that become U+FFFD.
std::vector<ReplyDocument> replyForms();

// One connection per document, in order: each waits for a call and answers it with the
// document as an HTTP/1.0 reply of known length.
std::vector<LoopbackServer::Script> replyFormScripts(const std::vector<ReplyDocument>& documents);

// What Python's xmlrpc.client.loads reads from each body, in order, as pictures (see
// tests/support/python_reads.py for their form). Throws std::runtime_error when python3
// fails.
std::vector<nlohmann::json> pythonReadings(const std::vector<ReplyDocument>& documents);

// What the client must read from the document, given what Python read: the same, or for a
// document Python refuses, its documented reading.
nlohmann::json expectedReading(const ReplyDocument& document, const nlohmann::json& python);

// The same picture of one of our results. Error 601 is ["unusable"], where Python raises;
// other errors are faults.
nlohmann::json pictureOf(const IRpcResult& result);

// The picture of what `tdrpc --json` printed and the status it ended with (1 with error 601
// is ["unusable"]; 2, a failure, is ["failed", output]).
nlohmann::json pictureOfTdrpc(const std::string& output, int status);

}  // namespace td::test
