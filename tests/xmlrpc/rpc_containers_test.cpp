/*
 * Tests of the XML-RPC struct and array containers, checked through their public counts, lookups,
 * shared_ptr use counts, holderCount and the global cycleCheckVisits counter. Struct keys match
 * without regard to case but are kept exactly as given. Indexes are bounds-checked, a replaced
 * item is released, and any value that would make a container reach itself is refused. Raw text is
 * converted by data type, and base64 is stored either on one line or broken into lines. The last
 * tests cover TRpcFunction's error state and freeing a very deep chain.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/errors.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_function.h"
#include "xmlrpc/rpc_nesting.h"
#include "xmlrpc/rpc_result.h"
#include "xmlrpc/rpc_struct.h"

namespace td {
namespace {

// Keys differing only in case or blanks are all kept, and a lookup returns the first match in
// insertion order, so "name" and "Name" both find the value 1 stored under "NAME".
TEST(RpcStructKeys, CaseInsensitiveDuplicatesKeptInOrder) {
  TRpcStruct value;
  value.AddItem("NAME", 1);
  value.AddItem("name", 2);
  value.AddItem(" name ", 3);
  EXPECT_EQ(value.Count(), 3);
  EXPECT_EQ(value.GetKeys("name")->GetAsInteger(), 1);
  EXPECT_EQ(value.GetKeys("Name")->GetAsInteger(), 1);
  EXPECT_EQ(value.IndexOf(" NAME "), 2);  // stored as given, blanks and all
  EXPECT_EQ(value.GetKeyList(), (std::vector<std::string>{"NAME", "name", " name "}));
  EXPECT_TRUE(value.KeyExists("nAmE"));
  EXPECT_FALSE(value.KeyExists("nam"));

  // Delete by name removes only the first match ("NAME"), so the next lookup of "name" reaches
  // value 2 and the count drops from 3 to 2.
  value.Delete("name");
  EXPECT_EQ(value.GetKeys("name")->GetAsInteger(), 2);
  EXPECT_EQ(value.Count(), 2);
}

// The message embeds the key as given, so format specifiers and brackets appear verbatim; Delete
// and SetKeys raise the same error type for an absent key.
TEST(RpcStructKeys, MissingKeyNamesItLiterally) {
  TRpcStruct value;
  const char* keys[] = {"missing", "%s%d%n", "Key [x]"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    try {
      value.GetKeys(key);
      FAIL();
    } catch (const EXmlRpcError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Key [") + key + "] not found");
    }
    EXPECT_THROW(value.Delete(key), EXmlRpcError);
    EXPECT_THROW(value.SetKeys(key, std::make_unique<TRpcStructItem>()), EXmlRpcError);
  }
}

// With one item, -1, 1 and 1000 all fall outside the list; the counts checked after the loop show
// no failed call added or removed an item.
TEST(RpcArrayIndexes, OutsideTheListRaiseAndChangeNothing) {
  TRpcArray array;
  array.AddItem(1);
  TRpcStruct value;
  value.AddItem("k", 1);
  for (int index : {-1, 1, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(array.GetItems(index), ListIndexError);
    EXPECT_THROW(array.Delete(index), ListIndexError);
    EXPECT_THROW(array.SetItems(index, std::make_unique<TRpcArrayItem>()), ListIndexError);
    EXPECT_THROW(value.GetItems(index), ListIndexError);
    EXPECT_THROW(value.Delete(index), ListIndexError);
  }
  EXPECT_EQ(array.Count(), 1);
  EXPECT_EQ(value.Count(), 1);
}

TEST(RpcArrayReplace, ReleasesTheOldItemAndKeepsTheSameOne) {
  auto nested = std::make_shared<TRpcArray>();
  TRpcArray array;
  array.AddItem(RpcArrayPtr(nested));
  // Two owners: the local pointer and the array item that holds the nested array.
  EXPECT_EQ(nested.use_count(), 2);
  auto replacement = std::make_unique<TRpcArrayItem>();
  replacement->SetAsInteger(5);
  array.SetItems(0, std::move(replacement));
  EXPECT_EQ(nested.use_count(), 1);  // the replaced item is gone
  EXPECT_EQ(array.GetItems(0)->GetAsInteger(), 5);

  // Handing back the item the list already holds changes nothing.
  array.SetItems(0, std::unique_ptr<TRpcArrayItem>(array.GetItems(0)));
  // Reading 5 again shows the item was neither freed nor swapped when handed back under its own
  // address.
  EXPECT_EQ(array.GetItems(0)->GetAsInteger(), 5);

  TRpcStruct value;
  value.AddItem("k", RpcArrayPtr(nested));
  auto other = std::make_unique<TRpcStructItem>();
  other->SetAsBoolean(true);
  // "K" finds the member stored as "k" because key lookup ignores case; replacing that item drops
  // the struct's reference to nested, so its use count returns to 1.
  value.SetKeys("K", std::move(other));
  EXPECT_EQ(nested.use_count(), 1);
  value.SetItems(0, std::unique_ptr<TRpcStructItem>(value.GetItems(0)));
  EXPECT_TRUE(value.GetKeys("k")->GetAsBoolean());
  // Index 0 is valid here, so a null item raises EXmlRpcError rather than ListIndexError.
  EXPECT_THROW(value.SetItems(0, nullptr), EXmlRpcError);
  EXPECT_THROW(array.SetItems(0, nullptr), EXmlRpcError);
}

// outer holds middle and middle holds inner, so adding outer or middle anywhere below itself would
// close a loop.
TEST(RpcArrayCycles, AContainerNeverHoldsItself) {
  auto outer = std::make_shared<TRpcArray>();
  auto middle = std::make_shared<TRpcStruct>();
  auto inner = std::make_shared<TRpcArray>();
  outer->AddItem(RpcStructPtr(middle));
  middle->AddItem("inner", RpcArrayPtr(inner));

  EXPECT_THROW(outer->AddItem(RpcArrayPtr(outer)), EXmlRpcError);
  EXPECT_THROW(inner->AddItem(RpcArrayPtr(outer)), EXmlRpcError);
  EXPECT_THROW(inner->AddItem(RpcStructPtr(middle)), EXmlRpcError);
  EXPECT_THROW(middle->AddItem("self", RpcStructPtr(middle)), EXmlRpcError);
  // InternalAddItem appends the item before SetAsArray refuses the value, which is why an empty
  // item stays behind.
  EXPECT_THROW(inner->InternalAddItem()->SetAsArray(outer), EXmlRpcError);
  auto loop = std::make_unique<TRpcArrayItem>();
  loop->SetAsArray(outer);
  inner->AddItem(1);
  // The refused replacement leaves the integer at index 0 in place.
  EXPECT_THROW(inner->SetItems(0, std::move(loop)), EXmlRpcError);
  EXPECT_EQ(inner->Count(), 2);  // one dtNone from the refused SetAsArray, one integer
  // Empty pointers are refused as well, so neither container grows.
  EXPECT_THROW(outer->AddItem(RpcStructPtr()), EXmlRpcError);
  EXPECT_THROW(middle->AddItem("null", RpcArrayPtr()), EXmlRpcError);
  EXPECT_EQ(outer->Count(), 1);
  EXPECT_EQ(middle->Count(), 1);

  // The same value twice, side by side, is no cycle.
  auto shared = std::make_shared<TRpcStruct>();
  // Two items pointing at one struct form no path back to outer, so both are accepted and the
  // count goes from 1 to 3.
  outer->AddItem(RpcStructPtr(shared));
  outer->AddItem(RpcStructPtr(shared));
  EXPECT_EQ(outer->Count(), 3);
}

// The check walks a value only when the container it goes into is held by some item, so the
// count of holders must follow every way an item takes or gives up a value.
TEST(RpcArrayCycles, HoldersAreCountedAndBuildingStaysLinear) {
  auto outer = std::make_shared<TRpcArray>();
  auto middle = std::make_shared<TRpcStruct>();
  auto inner = std::make_shared<TRpcArray>();
  middle->AddItem("inner", RpcArrayPtr(inner));
  outer->AddItem(RpcStructPtr(middle));
  outer->AddItem(RpcStructPtr(middle));
  // middle is held by both items of outer and inner by one member of middle.
  EXPECT_EQ(middle->holderCount(), 2u);
  EXPECT_EQ(inner->holderCount(), 1u);
  // Deleting the second item and overwriting the first with an integer each release one holder,
  // bringing middle from 2 to 0.
  outer->Delete(1);
  outer->GetItems(0)->SetAsInteger(1);  // the item gives the struct up
  EXPECT_EQ(middle->holderCount(), 0u);
  auto item = std::make_unique<TRpcArrayItem>();
  item->SetAsStruct(middle);
  // An item that already holds middle counts as its holder once it is placed into the list.
  outer->SetItems(0, std::move(item));
  EXPECT_EQ(middle->holderCount(), 1u);
  // Held again, the struct is walked and the cycle through it found.
  EXPECT_THROW(inner->AddItem(RpcArrayPtr(outer)), EXmlRpcError);
  // Clear frees the member holding inner, so inner has no holders left.
  middle->Clear();
  EXPECT_EQ(inner->holderCount(), 0u);
  {
    // A TRpcResult counts as a holder only while it lives, so leaving the block takes inner back
    // to 0.
    TRpcResult result;
    result.SetAsArray(inner);
    EXPECT_EQ(inner->holderCount(), 1u);
  }
  EXPECT_EQ(inner->holderCount(), 0u);

  // From the leaves up nothing is walked; from the top down only each new, empty value.
  const std::uint64_t before = cycleCheckVisits();
  // Each new parent is unheld when it receives its child, so none of the 100000 additions walks
  // anything and the visit counter stays unchanged.
  auto chain = std::make_shared<TRpcArray>();
  for (int level = 0; level < 100000; ++level) {
    auto parent = std::make_shared<TRpcArray>();
    parent->AddItem(RpcArrayPtr(std::move(chain)));
    chain = std::move(parent);
  }
  EXPECT_EQ(cycleCheckVisits(), before);
  auto top = std::make_shared<TRpcStruct>();
  TRpcStruct* bottom = top.get();
  auto holder = std::make_shared<TRpcArray>();
  // top is held, so each addition into the chain walks the added value; every child is new and
  // empty and costs one visit, 100000 in total, instead of a count growing with depth.
  holder->AddItem(RpcStructPtr(top));
  for (int level = 0; level < 100000; ++level) {
    auto child = std::make_shared<TRpcStruct>();
    bottom->AddItem("next", RpcStructPtr(child));
    bottom = child.get();
  }
  EXPECT_EQ(cycleCheckVisits() - before, 100000u);
}

TEST(RpcArrayRawData, ConvertsOrAppendsNothing) {
  TRpcArray array;
  // Eight calls give six items because dtStruct and dtNone append nothing.
  array.LoadRawData(dtFloat, "2.5");
  array.LoadRawData(dtInteger, "-7");
  array.LoadRawData(dtString, "a<b");
  array.LoadRawData(dtBoolean, "TRUE");
  array.LoadRawData(dtDateTime, "20240131T08:05:09");
  array.LoadRawData(dtBase64, "TWFu");
  array.LoadRawData(dtStruct, "ignored");
  array.LoadRawData(dtNone, "ignored");
  ASSERT_EQ(array.Count(), 6);
  EXPECT_EQ(array.GetItems(0)->GetAsFloat(), 2.5);
  EXPECT_EQ(array.GetItems(1)->GetAsInteger(), -7);
  // String text is kept XML-encoded in its raw form.
  EXPECT_EQ(array.GetItems(2)->GetAsRawString(), "a&lt;b");
  EXPECT_TRUE(array.GetItems(3)->GetAsBoolean());
  EXPECT_EQ(array.GetItems(5)->GetAsBase64Str(), "Man");

  // Each case is refused: a comma decimal, a fractional integer, an integer of 2^32, a word other
  // than the accepted boolean spelling, and a dashed date.
  const std::pair<TDataType, const char*> bad[] = {{dtFloat, "2,5"},
                                                   {dtInteger, "1.0"},
                                                   {dtInteger, "4294967296"},
                                                   {dtBoolean, "yes"},
                                                   {dtDateTime, "2024-01-31T08:05:09"}};
  for (const auto& [type, text] : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(array.LoadRawData(type, text), ConversionError);
  }
  // February 31 passes the text format but cannot be encoded as a date, so a different error type
  // is raised.
  EXPECT_THROW(array.LoadRawData(dtDateTime, "20240231T00:00:00"), DateEncodeError);
  // No failed conversion appended an item.
  EXPECT_EQ(array.Count(), 6);

  TRpcStruct value;
  // The struct follows the same rules: a bad integer adds nothing and dtArray is ignored, leaving
  // one member.
  value.LoadRawData(dtInteger, "k", "12");
  EXPECT_THROW(value.LoadRawData(dtInteger, "k", "twelve"), ConversionError);
  value.LoadRawData(dtArray, "k", "ignored");
  EXPECT_EQ(value.Count(), 1);
}

// The item is appended before the file is opened, so a failed open leaves an item of type dtNone
// behind in both containers.
TEST(RpcArrayFiles, FailedLoadLeavesAnEmptyItem) {
  const std::string missing = "/nonexistent/td/file.bin";
  TRpcArray array;
  EXPECT_THROW(array.AddItemBase64StrFromFile(missing), FileOpenError);
  ASSERT_EQ(array.Count(), 1);
  EXPECT_EQ(array.GetItems(0)->GetDataType(), dtNone);
  TRpcStruct value;
  EXPECT_THROW(value.AddItemBase64StrFromFile("k", missing), FileOpenError);
  ASSERT_EQ(value.Count(), 1);
  EXPECT_EQ(value.GetItems(0)->GetDataType(), dtNone);
}

// For 200 bytes of input, the array keeps its base64 on one line while the struct breaks it with
// CR LF; both read back as the original data.
TEST(RpcArrayBase64, ArrayStoresOneLineStructBreaksLines) {
  const std::string data(200, 'x');
  TRpcArray array;
  array.AddItemBase64Str(data);
  EXPECT_EQ(array.GetItems(0)->GetAsBase64Raw().find('\r'), std::string::npos);
  EXPECT_EQ(array.GetItems(0)->GetAsBase64Str(), data);
  TRpcStruct value;
  value.AddItemBase64Str("k", data);
  EXPECT_NE(value.GetItems(0)->GetAsBase64Raw().find("\r\n"), std::string::npos);
}

// SetError drops the parameters, and Clear resets the code, method and items but leaves the error
// text in place.
TEST(RpcFunctionState, ClearKeepsTheErrorText) {
  TRpcFunction call;
  call.SetObjectMethod("m");
  call.AddItem(1);
  call.SetError(5, "boom");
  EXPECT_EQ(call.errorCode(), 5);
  EXPECT_EQ(call.Count(), 0);
  call.SetObjectMethod("n");
  call.AddItem(2);
  call.Clear();
  EXPECT_EQ(call.errorCode(), 0);
  EXPECT_EQ(call.GetObjectMethod(), "");
  EXPECT_EQ(call.Count(), 0);
  EXPECT_EQ(call.errorMsg(), "boom");
}

TEST(RpcArrayDepth, DestroyingADeepChainDoesNotRecurse) {
  // Deep enough that one stack frame per level would overflow the stack.
  constexpr int kDepth = 200'000;
  RpcArrayPtr top = std::make_shared<TRpcArray>();
  IRpcArray* tail = top.get();
  for (int i = 0; i < kDepth; ++i) {
    auto next = std::make_shared<TRpcArray>();
    IRpcArray* raw = next.get();
    tail->AddItem(RpcArrayPtr(std::move(next)));
    auto member = std::make_shared<TRpcStruct>();
    // Every second level also holds a struct, so freeing the chain passes through mixed arrays and
    // structs.
    if (i % 2 == 0) {
      member->AddItem("v", i);
      raw->AddItem(RpcStructPtr(member));
    }
    tail = raw;
  }
  // top is the only owner of the chain, so this reset frees all 200000 levels; reaching SUCCEED
  // means no stack overflow occurred.
  top.reset();
  SUCCEED();
}

}  // namespace
}  // namespace td
