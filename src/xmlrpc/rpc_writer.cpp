#include "xmlrpc/rpc_writer.h"

#include <vector>

#include "platform/conversion.h"
#include "xmlrpc/rpc_item.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {
namespace {

// Where a value piece stands decides its indentation and how base64 closes.
enum class Place { ArrayItem, StructMember, Param };

constexpr std::string_view kArrayOpen = "<value>\r\n  <array>\r\n    <data>\r\n";
constexpr std::string_view kArrayClose = "  </data>\r\n</array>\r\n</value>\r\n";
constexpr std::string_view kStructOpen = "<value>\r\n  <struct>\r\n";
constexpr std::string_view kStructClose = "  </struct>\r\n</value>\r\n";

// Writes the scalar value piece of item without its line end; false for arrays, structs
// and items without a value.
bool appendScalar(std::string& out, const TRpcCustomItem& item, Place place) {
  const std::string_view open = place == Place::Param ? "<value>" : "      <value>";
  switch (item.GetDataType()) {
    case dtFloat:
      out += open;
      out += "<double>";
      appendFloat(out, item.GetAsFloat());
      out += "</double></value>";
      return true;
    case dtInteger:
      out += open;
      out += "<int>";
      appendInt(out, item.GetAsInteger());
      out += "</int></value>";
      return true;
    case dtString:
      out += open;
      out += "<string>";
      out += item.GetAsRawString();
      out += "</string></value>";
      return true;
    case dtBoolean:
      out += open;
      out += item.GetAsBoolean() ? "<boolean>1</boolean></value>" : "<boolean>0</boolean></value>";
      return true;
    case dtDateTime:
      out += open;
      out += "<dateTime.iso8601>";
      appendIso(out, item.GetAsDateTime());
      out += "</dateTime.iso8601></value>";
      return true;
    case dtBase64:
      out += open;
      out += "<base64>";
      out += item.GetAsBase64Raw();
      out += place == Place::ArrayItem ? "      </base64></value>" : "</base64></value>";
      return true;
    default:
      return false;
  }
}

bool hasValue(TDataType type) {
  return type >= dtFloat && type <= dtArray;
}

// One open array or struct; `after` is written once its closing lines are.
struct Frame {
  const IRpcCustomArray* array = nullptr;
  const IRpcStruct* structure = nullptr;
  int next = 0;
  int count = 0;
  std::string_view after;
};

class FragmentWriter {
 public:
  explicit FragmentWriter(std::string& out) : out_(out) {}

  // Writes the fragment of an array or struct item, then `after`. Returns false for items
  // that are neither.
  bool writeNested(const TRpcCustomItem& item, std::string_view after) {
    if (!pushNested(item, after)) return false;
    run();
    return true;
  }

  void writeArray(const IRpcCustomArray& array) {
    openArray(array, {});
    run();
  }

  void writeStruct(const IRpcStruct& value) {
    openStruct(value, {});
    run();
  }

 private:
  void openArray(const IRpcCustomArray& array, std::string_view after) {
    out_ += kArrayOpen;
    stack_.push_back({&array, nullptr, 0, array.Count(), after});
  }

  void openStruct(const IRpcStruct& value, std::string_view after) {
    out_ += kStructOpen;
    stack_.push_back({nullptr, &value, 0, value.Count(), after});
  }

  // Pushes a nested container as the next step and returns true, or returns false.
  bool pushNested(const TRpcCustomItem& item, std::string_view after) {
    if (item.IsArray()) {
      openArray(*item.GetAsArray(), after);
      return true;
    }
    if (item.IsStruct()) {
      openStruct(*item.GetAsStruct(), after);
      return true;
    }
    return false;
  }

  void run() {
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.next == frame.count) {
        out_ += frame.array ? kArrayClose : kStructClose;
        out_ += frame.after;
        stack_.pop_back();
        continue;
      }
      const int index = frame.next++;
      if (frame.array) {
        writeArrayItem(*frame.array->GetItems(index));
      } else {
        writeMember(frame.structure->GetKeyList()[static_cast<std::size_t>(index)],
                    *frame.structure->GetItems(index));
      }
    }
  }

  void writeArrayItem(const TRpcCustomItem& item) {
    if (appendScalar(out_, item, Place::ArrayItem)) {
      out_ += "\r\n";
      return;
    }
    pushNested(item, "\r\n");
  }

  void writeMember(const std::string& key, const TRpcCustomItem& item) {
    out_ += "    <member>\r\n";
    if (!hasValue(item.GetDataType())) {
      out_ += "    </member>\r\n";
      return;
    }
    out_ += "      <name>";
    appendEncodedEntities(out_, key);
    out_ += "</name>\r\n";
    if (appendScalar(out_, item, Place::StructMember)) {
      out_ += "\r\n    </member>\r\n";
      return;
    }
    pushNested(item, "\r\n    </member>\r\n");
  }

  std::string& out_;
  std::vector<Frame> stack_;
};

}  // namespace

void appendArrayFragment(std::string& out, const IRpcCustomArray& array) {
  FragmentWriter(out).writeArray(array);
}

void appendStructFragment(std::string& out, const IRpcStruct& value) {
  FragmentWriter(out).writeStruct(value);
}

void appendParams(std::string& out, const IRpcCustomArray& params) {
  out += "   <params>\r\n\r\n";
  FragmentWriter nested(out);
  for (int i = 0, count = params.Count(); i < count; ++i) {
    const TRpcCustomItem& item = *params.GetItems(i);
    out += "   <param>\r\n\r\n";
    if (appendScalar(out, item, Place::Param)) {
      out += "\r\n\r\n   </param>\r\n\r\n";
    } else if (!nested.writeNested(item, "\r\n\r\n   </param>\r\n\r\n")) {
      out += "   </param>\r\n\r\n";
    }
  }
  out += "   </params>\r\n\r\n";
}

}  // namespace td
