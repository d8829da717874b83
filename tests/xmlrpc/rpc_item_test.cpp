/*
 * Checks the typed value held by an XML-RPC item, mostly through TRpcArrayItem. Each typed getter
 * must refuse every other type with its own message and leave the type unchanged. Strings are kept
 * encoded and returned decoded, base64 keeps a raw and a decoded view, and null containers are
 * refused. Decoded base64 data goes to and from files and streams, and a TRpcResult given a fault
 * struct reports its code and text. errorOf turns an EXmlRpcError into its message so tests
 * compare exact texts, and the file tests share a temporary directory made in SetUp and removed in
 * TearDown.
 */
#include "xmlrpc/rpc_item.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_result.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

// Runs the action and returns the what() text of an EXmlRpcError it throws, or "(no error)" if it
// returns normally; an exception of any other type propagates and fails the test.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EXmlRpcError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(RpcItemTypes, EveryGetterRaisesItsMessageOnAnotherType) {
  // Each row pairs a getter with the message it must raise and the one type it accepts; the two
  // string getters share a message, as do the two base64 getters.
  struct Getter {
    const char* message;
    std::function<void(const TRpcCustomItem&)> get;
    TDataType own;
  };
  const Getter getters[] = {
      {"Item is not a string type", [](const TRpcCustomItem& i) { i.GetAsString(); }, dtString},
      {"Item is not a string type", [](const TRpcCustomItem& i) { i.GetAsRawString(); }, dtString},
      {"Item is not a integer type", [](const TRpcCustomItem& i) { i.GetAsInteger(); }, dtInteger},
      {"Item is not a double type", [](const TRpcCustomItem& i) { i.GetAsFloat(); }, dtFloat},
      {"Item is not a boolean type", [](const TRpcCustomItem& i) { i.GetAsBoolean(); }, dtBoolean},
      {"Item is not a date type", [](const TRpcCustomItem& i) { i.GetAsDateTime(); }, dtDateTime},
      {"Item is not a base64 type", [](const TRpcCustomItem& i) { i.GetAsBase64Str(); }, dtBase64},
      {"Item is not a base64 type", [](const TRpcCustomItem& i) { i.GetAsBase64Raw(); }, dtBase64},
      {"Item is not a array type", [](const TRpcCustomItem& i) { i.GetAsArray(); }, dtArray},
      {"Item is not a struct type", [](const TRpcCustomItem& i) { i.GetAsStruct(); }, dtStruct},
  };
  // One item of each type, so every getter meets every other type, never a conversion.
  std::vector<std::unique_ptr<TRpcCustomItem>> items;
  auto add = [&](const std::function<void(TRpcCustomItem&)>& set) {
    // Every item is a TRpcArrayItem used through its TRpcCustomItem base, and the set callback
    // then fixes its type.
    items.push_back(std::make_unique<TRpcArrayItem>());
    set(*items.back());
  };
  add([](TRpcCustomItem& i) { i.SetAsString("7"); });
  add([](TRpcCustomItem& i) { i.SetAsInteger(7); });
  add([](TRpcCustomItem& i) { i.SetAsFloat(7.0); });
  add([](TRpcCustomItem& i) { i.SetAsBoolean(true); });
  add([](TRpcCustomItem& i) { i.SetAsDateTime(45000); });
  add([](TRpcCustomItem& i) { i.SetAsBase64Raw("Nw=="); });
  add([](TRpcCustomItem& i) { i.SetAsArray(std::make_shared<TRpcArray>()); });
  add([](TRpcCustomItem& i) { i.SetAsStruct(std::make_shared<TRpcStruct>()); });
  add([](TRpcCustomItem&) {});  // dtNone

  // 10 getters meet 9 items, 90 pairs in all: the item of the getter's own type must not throw,
  // and each of the other 8 must throw exactly that getter's message.
  for (const auto& getter : getters) {
    for (const auto& item : items) {
      SCOPED_TRACE(std::string(getter.message) + " on type " + std::to_string(item->GetDataType()));
      if (item->GetDataType() == getter.own) {
        EXPECT_NO_THROW(getter.get(*item));
      } else {
        // The type is read before the failing call, so the check below shows a refused getter
        // neither converts nor clears the item.
        const TDataType before = item->GetDataType();
        EXPECT_EQ(errorOf([&] { getter.get(*item); }), getter.message);
        EXPECT_EQ(item->GetDataType(), before);
      }
    }
  }
}

TEST(RpcItemTypes, PredicatesFollowTheType) {
  TRpcArrayItem item;
  EXPECT_EQ(item.GetDataType(), dtNone);
  item.SetAsInteger(1);
  EXPECT_TRUE(item.IsInteger());
  EXPECT_FALSE(item.IsFloat());
  // SetAsDateTime takes a number, so 1.5 is accepted, and the item switches from integer to date
  // with no Clear in between.
  item.SetAsDateTime(1.5);
  EXPECT_TRUE(item.IsDate());
  // Clear returns the item to dtNone, after which IsDate no longer holds.
  item.Clear();
  EXPECT_EQ(item.GetDataType(), dtNone);
  EXPECT_FALSE(item.IsDate());
}

TEST(RpcItemStrings, StoredEncodedReturnedDecoded) {
  TRpcArrayItem item;
  // All five XML special characters take their entity forms in the raw view, e.g. & becomes &amp;
  // and ' becomes &apos;, while GetAsString decodes them back.
  item.SetAsString("a&b<c>d\"e'f");
  EXPECT_EQ(item.GetAsRawString(), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(item.GetAsString(), "a&b<c>d\"e'f");
  // SetAsRawString takes text already encoded, so "&amp;" reads back as "&" and is not encoded a
  // second time.
  item.SetAsRawString("&amp;");
  EXPECT_EQ(item.GetAsString(), "&");
  // Setting an item from its own text keeps the text.
  item.SetAsRawString(item.GetAsRawString());
  EXPECT_EQ(item.GetAsRawString(), "&amp;");
}

// A string is written in its encoded form whichever way it was set: text is encoded on the
// way out, a raw text that no encoding would give goes out as it was given.
TEST(RpcItemStrings, WrittenEncodedWhicheverWayTheyWereSet) {
  TRpcArray array;
  // AddItem with plain text encodes it; InternalAddItem returns a new item that receives raw text
  // directly.
  array.AddItem("a<&b");
  array.InternalAddItem()->SetAsRawString("x<y &foo; &amp;lt;");
  const std::string xml = array.GetAsXML();
  EXPECT_NE(xml.find("<string>a&lt;&amp;b</string>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<string>x<y &foo; &amp;lt;</string>"), std::string::npos) << xml;
  // Decoding turns only known entities back: &amp;lt; becomes &lt;, while the bare < and &foo;
  // stay as they were given.
  EXPECT_EQ(array.GetItems(1)->GetAsString(), "x<y &foo; &lt;");
  EXPECT_EQ(array.GetItems(1)->GetAsRawString(), "x<y &foo; &amp;lt;");
}

TEST(RpcItemBase64, EncodedAndRawForms) {
  TRpcArrayItem item;
  // 100 bytes encode to a text long enough to be split into lines, so the raw form must hold a
  // CRLF break.
  const std::string data(100, '\x7F');
  item.SetAsBase64Str(data);
  EXPECT_NE(item.GetAsBase64Raw().find("\r\n"), std::string::npos);
  EXPECT_EQ(item.GetAsBase64Str(), data);
  // Raw base64 is stored as given without being checked, and GetAsBase64Raw returns it unchanged.
  item.SetAsBase64Raw("not decoded");
  EXPECT_EQ(item.GetAsBase64Raw(), "not decoded");
}

TEST(RpcItemReferences, NullContainersAreRefused) {
  TRpcArrayItem item;
  item.SetAsInteger(3);
  // Both null setters throw and leave the earlier integer 3 in place.
  EXPECT_THROW(item.SetAsArray(nullptr), EXmlRpcError);
  EXPECT_THROW(item.SetAsStruct(nullptr), EXmlRpcError);
  EXPECT_EQ(item.GetAsInteger(), 3);
}

class RpcItemFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The directory is named by the process id, so test processes running at once do not share
    // files.
    directory_ = std::filesystem::temp_directory_path() / ("td_item_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string path(const char* name) const { return (directory_ / name).string(); }
  std::filesystem::path directory_;
};

TEST_F(RpcItemFiles, SaveAndLoadDecodedData) {
  // The length 10 is passed explicitly so the leading zero byte is kept; building from a C string
  // would stop at that zero and give an empty string.
  const std::string data("\0\x01\xFFpayload", 10);
  TRpcArrayItem item;
  item.SetAsBase64Str(data);
  // The file receives the decoded bytes, not the base64 text.
  item.Base64StrSaveToFile(path("out.bin"));
  EXPECT_EQ(readWholeFile(path("out.bin")), data);

  TRpcArrayItem loaded;
  loaded.Base64StrLoadFromFile(path("out.bin"));
  EXPECT_EQ(loaded.GetAsBase64Str(), data);
  // Loading encodes the file's bytes again and gives the same raw text the first item held.
  EXPECT_EQ(loaded.GetAsBase64Raw(), item.GetAsBase64Raw());
}

TEST_F(RpcItemFiles, WrongTypeLeavesAnExistingFileAlone) {
  { std::ofstream(path("keep.txt")) << "precious"; }
  TRpcArrayItem item;
  item.SetAsString("not base64");
  // Saving from a string item throws, and the existing file must keep its earlier contents rather
  // than be truncated.
  EXPECT_THROW(item.Base64StrSaveToFile(path("keep.txt")), EXmlRpcError);
  EXPECT_EQ(readWholeFile(path("keep.txt")), "precious");
}

TEST_F(RpcItemFiles, StreamLoadReadsFromTheBeginning) {
  StringStream stream("whole");
  // Position 3 shows that loading rewinds first: all five bytes "whole" are read, not just "le".
  stream.setPosition(3);
  TRpcArrayItem item;
  item.Base64StrLoadFromStream(stream);
  EXPECT_EQ(item.GetAsBase64Str(), "whole");
  MemoryStream target;
  target.writeBuffer(">", 1);
  // Saving writes at the target's current position, after the ">" already written there.
  item.Base64StrSaveToStream(target);
  EXPECT_EQ(target.bytes(), ">whole");
}

TEST(RpcItemResult, FaultStructBecomesAnError) {
  auto fault = std::make_shared<TRpcStruct>();
  fault->AddItem("faultCode", 4);
  fault->AddItem("faultString", "Too many <params>");
  TRpcResult result;
  // SetAsStruct on a TRpcResult inspects the struct, and faultCode with faultString turns the
  // result into an error.
  result.SetAsStruct(fault);
  EXPECT_TRUE(result.IsError());
  EXPECT_EQ(result.GetErrorCode(), 4);
  EXPECT_EQ(result.GetErrorMsg(), "Too many <params>");
}

TEST(RpcItemResult, FaultRuleMessages) {
  // Member names match in any case, also under a Turkish locale.
  auto upper = std::make_shared<TRpcStruct>();
  upper->AddItem("FAULTCODE", 9);
  upper->AddItem("FAULTSTRING", "upper");
  TRpcResult result;
  result.SetAsStruct(upper);
  EXPECT_EQ(result.GetErrorMsg(), "upper");

  auto withoutText = std::make_shared<TRpcStruct>();
  withoutText->AddItem("faultCode", 1);
  TRpcResult second;
  second.SetAsInteger(5);
  // A struct with faultCode but no faultString is refused with the missing key's message, and the
  // result keeps its earlier integer 5.
  EXPECT_EQ(errorOf([&] { second.SetAsStruct(withoutText); }), "Key [faultString] not found");
  EXPECT_EQ(second.GetAsInteger(), 5);

  auto textCode = std::make_shared<TRpcStruct>();
  textCode->AddItem("faultCode", "1");
  textCode->AddItem("faultString", "x");
  // A faultCode held as text is refused with the integer getter's own message.
  EXPECT_EQ(errorOf([&] { second.SetAsStruct(textCode); }), "Item is not a integer type");

  auto plain = std::make_shared<TRpcStruct>();
  plain->AddItem("Error", 0);
  // A struct without fault members is stored as a plain struct, and asking it for an error code or
  // message throws.
  second.SetAsStruct(plain);
  EXPECT_TRUE(second.IsStruct());
  EXPECT_EQ(errorOf([&] { second.GetErrorCode(); }), "Item is not an error type");
  EXPECT_EQ(errorOf([&] { second.GetErrorMsg(); }), "Item is not an error type");
}

}  // namespace
}  // namespace td
