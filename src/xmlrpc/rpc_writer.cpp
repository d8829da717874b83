#include "xmlrpc/rpc_writer.h"

#include <vector>

#include "platform/conversion.h"
#include "xmlrpc/rpc_array.h"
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

// Opening and closing tags of the scalar types, dtFloat to dtBase64, unindented for
// parameters and indented inside arrays and structs.
constexpr std::string_view kOpen[2][6] = {
    {"<value><double>", "<value><int>", "<value><string>", "<value><boolean>",
     "<value><dateTime.iso8601>", "<value><base64>"},
    {"      <value><double>", "      <value><int>", "      <value><string>",
     "      <value><boolean>", "      <value><dateTime.iso8601>", "      <value><base64>"}};
constexpr std::string_view kClose[6] = {"</double></value>",           "</int></value>",
                                        "</string></value>",           "</boolean></value>",
                                        "</dateTime.iso8601></value>", "</base64></value>"};
// Inside an array the closing base64 tag is indented on the value's own line.
constexpr std::string_view kArrayBase64Close = "      </base64></value>";

// Writes the scalar value piece of item without its line end; false for arrays, structs
// and items without a value.
bool appendScalar(std::string& out, const TRpcCustomItem& item, Place place) {
  const TDataType type = item.dataType();
  if (type < dtFloat || type > dtBase64) return false;
  out += kOpen[place == Place::Param ? 0 : 1][type];
  switch (type) {
    case dtFloat:
      appendFloat(out, item.floatValue());
      break;
    case dtInteger:
      appendInt(out, item.integerValue());
      break;
    case dtString:
      item.appendRawString(out);
      break;
    case dtBoolean:
      out += item.booleanValue() ? '1' : '0';
      break;
    case dtDateTime:
      appendIso(out, item.dateTimeValue());
      break;
    default:
      out += item.base64Text();
      break;
  }
  out += type == dtBase64 && place == Place::ArrayItem ? kArrayBase64Close : kClose[type];
  return true;
}

bool hasValue(TDataType type) {
  return type >= dtFloat && type <= dtArray;
}

// Calls visit(item) for every item of a list, straight over the items when the list is one
// of ours.
template <typename Visit>
void forEachItem(const IRpcCustomArray& list, Visit&& visit) {
  if (const auto* ours = dynamic_cast<const TRpcCustomArray*>(&list)) {
    for (const auto& item : ours->items()) visit(*item);
    return;
  }
  for (int i = 0, count = list.Count(); i < count; ++i) visit(*list.GetItems(i));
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
    if (item.dataType() == dtArray) {
      openArray(*item.arrayValue(), after);
      return true;
    }
    if (item.dataType() == dtStruct) {
      openStruct(*item.structValue(), after);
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
    if (!hasValue(item.dataType())) {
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
  forEachItem(params, [&](const TRpcCustomItem& item) {
    out += "   <param>\r\n\r\n";
    if (appendScalar(out, item, Place::Param)) {
      out += "\r\n\r\n   </param>\r\n\r\n";
    } else if (!nested.writeNested(item, "\r\n\r\n   </param>\r\n\r\n")) {
      out += "   </param>\r\n\r\n";
    }
  });
  out += "   </params>\r\n\r\n";
}

}  // namespace td
