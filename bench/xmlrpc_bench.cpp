// Writing a request document against the limit: appending the same bytes, already rendered,
// to a string reserved at the final size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/date_time.h"
#include "xmlrpc/rpc_function.h"
#include "xmlrpc/rpc_struct.h"

namespace {

// The parameter count both benchmarks pass as their argument.
constexpr int kParameters = 10000;

// Builds a call whose parameters cycle through seven kinds by index: ints, doubles, escaped
// strings, booleans, dates, base64 and small structs, so the writer meets every value kind.
std::shared_ptr<td::TRpcFunction> mixedCall(int count) {
  auto call = std::make_shared<td::TRpcFunction>();
  call->SetObjectMethod("td.setDongleRecord");
  const td::DateTime when = td::encodeDate(2024, 1, 31) + td::encodeTime(8, 5, 9, 0);
  for (int i = 0; i < count; ++i) {
    switch (i % 7) {
      case 0:
        call->AddItem(i * 7919);
        break;
      case 1:
        call->AddItem(i * 0.001 + 3.25);
        break;
      case 2:
        call->AddItem("Feature <" + std::to_string(i) + "> & caf\xE9");
        break;
      case 3:
        call->AddItem(i % 2 == 0);
        break;
      case 4:
        // Each date parameter gets a different offset from the same start.
        call->AddItemDateTime(when + i);
        break;
      case 5:
        call->AddItemBase64Raw("VGFuZHJlbCBrZXkgZGF0YQ==");
        break;
      default: {
        // A two-member struct, so nested struct writing is measured too.
        auto member = std::make_shared<td::TRpcStruct>();
        member->AddItem("Id", i);
        member->AddItem("Name", "Option " + std::to_string(i));
        call->AddItem(td::RpcStructPtr(member));
        break;
      }
    }
  }
  return call;
}

// The document cut into the pieces a writer would append: one per line.
std::vector<std::string> renderedPieces(const std::string& document) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Each piece keeps its trailing CR LF and a last line without one runs to the end, so joining
  // the pieces gives back the document exactly; an empty document gives no pieces.
  while (start < document.size()) {
    std::size_t end = document.find("\r\n", start);
    end = end == std::string::npos ? document.size() : end + 2;
    pieces.push_back(document.substr(start, end - start));
    start = end;
  }
  return pieces;
}

void GetRequestXMLOurs(benchmark::State& state) {
  const auto call = mixedCall(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string xml = call->GetRequestXML();
    // The byte count comes from the last document written.
    bytes = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void GetRequestXMLAppend(benchmark::State& state) {
  // The document is written and cut once, outside the timed loop, so only the appends are
  // measured.
  const std::string document = mixedCall(static_cast<int>(state.range(0)))->GetRequestXML();
  const std::vector<std::string> pieces = renderedPieces(document);
  for (auto _ : state) {
    std::string xml;
    // Reserved at the final size, so no append reallocates: the lower bound the writer is compared
    // with.
    xml.reserve(document.size());
    for (const auto& piece : pieces) xml += piece;
    benchmark::DoNotOptimize(xml.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

}  // namespace

BENCHMARK(GetRequestXMLOurs)->Name("GetRequestXML/ours")->Arg(kParameters);
BENCHMARK(GetRequestXMLAppend)->Name("GetRequestXML/append")->Arg(kParameters);

BENCHMARK_MAIN();
