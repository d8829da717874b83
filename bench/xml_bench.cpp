// The XML scanner against expat and libxml2's SAX2 parser on the same generated XML-RPC
// replies; every implementation copies element names and text, as a consumer would. Parse
// is the whole response parser, from reply text to result value, against pugixml's DOM
// parse followed by a walk that reads every text: the least any XML-RPC reader built on it
// would do.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rpc_reply_generator.h"
#include "xml/xml_parser.h"
#include "xmlrpc/rpc_client_parser.h"

namespace {

struct Reply {
  const char* label;
  std::string text;
};

const Reply& replyFor(int which) {
  static const Reply small{"1MB", td::bench::smallRpcReply()};
  static const Reply large{"10MB", td::bench::largeRpcReply()};
  return which == 0 ? small : large;
}

// What a SAX consumer keeps: the last name and the text seen, and counts.
struct Sink {
  std::string name;
  std::string text;
  std::size_t elements = 0;
};

void scanOurs(benchmark::State& state, const std::string& reply) {
  td::TXmlParser parser;
  std::size_t parts = 0;
  for (auto _ : state) {
    parser.SetBuffer(reply.c_str());
    parser.StartScan();
    parser.Normalize = false;
    while (parser.Scan()) ++parts;
    benchmark::DoNotOptimize(parser.PartContent.data());
  }
  benchmark::DoNotOptimize(parts);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void XMLCALL expatStart(void* data, const XML_Char* name, const XML_Char**) {
  auto* sink = static_cast<Sink*>(data);
  sink->name.assign(name);
  sink->text.clear();
  ++sink->elements;
}

void XMLCALL expatEnd(void* data, const XML_Char* name) {
  auto* sink = static_cast<Sink*>(data);
  sink->name.assign(name);
  sink->text.clear();
}

void XMLCALL expatText(void* data, const XML_Char* text, int length) {
  static_cast<Sink*>(data)->text.append(text, static_cast<std::size_t>(length));
}

void scanExpat(benchmark::State& state, const std::string& reply) {
  Sink sink;
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &sink);
    XML_SetElementHandler(parser, expatStart, expatEnd);
    XML_SetCharacterDataHandler(parser, expatText);
    if (XML_Parse(parser, reply.data(), static_cast<int>(reply.size()), 1) != XML_STATUS_OK) {
      state.SkipWithError("expat rejected the reply");
    }
    XML_ParserFree(parser);
  }
  benchmark::DoNotOptimize(sink.elements);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void libxmlStart(void* data, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                 const xmlChar**, int, int, const xmlChar**) {
  auto* sink = static_cast<Sink*>(data);
  sink->name.assign(reinterpret_cast<const char*>(name));
  sink->text.clear();
  ++sink->elements;
}

void libxmlEnd(void* data, const xmlChar* name, const xmlChar*, const xmlChar*) {
  auto* sink = static_cast<Sink*>(data);
  sink->name.assign(reinterpret_cast<const char*>(name));
  sink->text.clear();
}

void libxmlText(void* data, const xmlChar* text, int length) {
  static_cast<Sink*>(data)->text.append(reinterpret_cast<const char*>(text),
                                        static_cast<std::size_t>(length));
}

void scanLibxml2(benchmark::State& state, const std::string& reply) {
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = libxmlStart;
  handler.endElementNs = libxmlEnd;
  handler.characters = libxmlText;
  Sink sink;
  for (auto _ : state) {
    if (xmlSAXUserParseMemory(&handler, &sink, reply.data(), static_cast<int>(reply.size())) != 0) {
      state.SkipWithError("libxml2 rejected the reply");
    }
  }
  benchmark::DoNotOptimize(sink.elements);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void parseOurs(benchmark::State& state, const std::string& reply) {
  td::TRpcClientParser parser;
  for (auto _ : state) {
    parser.Parse(reply);
    if (!parser.RpcResult()->IsStruct()) state.SkipWithError("the reply did not parse");
    benchmark::DoNotOptimize(parser.RpcResult().get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

// Every text under node: what a reader of the values would look at, member names included.
void readTexts(const pugi::xml_node& node, std::size_t& bytes) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      bytes += std::strlen(child.value());
    } else {
      readTexts(child, bytes);
    }
  }
}

// Entities and character references decoded (parse_default); no UTF-8 check, which ours does.
void parsePugixml(benchmark::State& state, const std::string& reply) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    pugi::xml_document document;
    if (!document.load_buffer(reply.data(), reply.size(), pugi::parse_default)) {
      state.SkipWithError("pugixml rejected the reply");
    }
    readTexts(document, bytes);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

// A DOCTYPE of n entity declarations and n/10 attribute defaults, all in descending order
// (each would go in front of all the others), over n/2 tags that take every default: a list
// that inserts in linear time, or defaults that copy the document, make this quadratic.
std::string largeDoctype(int n) {
  const auto numbered = [](const char* prefix, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%07d", prefix, i);
    return std::string(name);
  };
  std::string doc = "<!DOCTYPE r [<!ATTLIST a";
  for (int i = n / 10; i > 0; --i) doc += " " + numbered("n", i) + " CDATA 'v'";
  doc += ">";
  for (int i = n; i > 0; --i) doc += "<!ENTITY " + numbered("e", i) + " 'v'>";
  doc += "]><r>";
  for (int i = 0; i < n / 2; ++i) doc += "<a/>";
  doc += "</r>";
  return doc;
}

void scanLargeDoctype(benchmark::State& state) {
  const std::string doc = largeDoctype(static_cast<int>(state.range(0)));
  td::TXmlParser parser;
  for (auto _ : state) {
    parser.SetBuffer(doc.c_str());
    parser.StartScan();
    while (parser.Scan()) benchmark::DoNotOptimize(parser.PartAttributes.Count());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  for (int which : {0, 1}) {
    const Reply& reply = replyFor(which);
    const std::string size = reply.label;
    benchmark::RegisterBenchmark(("Scan/ours/" + size).c_str(), scanOurs, reply.text);
    benchmark::RegisterBenchmark(("Scan/expat/" + size).c_str(), scanExpat, reply.text);
    benchmark::RegisterBenchmark(("Scan/libxml2/" + size).c_str(), scanLibxml2, reply.text);
    benchmark::RegisterBenchmark(("Parse/ours/" + size).c_str(), parseOurs, reply.text);
    benchmark::RegisterBenchmark(("Parse/pugixml/" + size).c_str(), parsePugixml, reply.text);
  }
  // The cost per byte must stay flat as the document doubles: the fitted complexity is N.
  benchmark::RegisterBenchmark("LargeDoctype/ours", scanLargeDoctype)
      ->RangeMultiplier(2)
      ->Range(5'000, 80'000)
      ->Complexity(benchmark::oN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
