#pragma once

#include <array>
#include <string>
#include <string_view>

#include "xml/nvp_list.h"

namespace td {

// How an attribute got its value.
enum TValueType { vtNormal, vtImplied, vtFixed, vtDefault };
inline constexpr std::array<std::string_view, 4> CValueType_Name = {"Normal", "Implied", "Fixed",
                                                                    "Default"};

// The type an attribute-list declaration gives an attribute.
enum TAttrType {
  atUnknown,
  atCData,
  atID,
  atIdRef,
  atIdRefs,
  atEntity,
  atEntities,
  atNmToken,
  atNmTokens,
  atNotation,
  atEnumeration
};
inline constexpr std::array<std::string_view, 11> CAttrType_Name = {
    "Unknown",  "CDATA",   "ID",       "IDREF",    "IDREFS",     "ENTITY",
    "ENTITIES", "NMTOKEN", "NMTOKENS", "Notation", "Enumeration"};

struct TAttr : TNvpNode {
  TAttr() = default;
  TAttr(std::string name, std::string value, TValueType valueType = vtNormal)
      : TNvpNode(std::move(name), std::move(value)), ValueType(valueType) {}

  TValueType ValueType = vtNormal;
  TAttrType AttrType = atUnknown;
};

// The attributes of a tag, processing instruction or prolog.
class TAttrList : public TNvpList<TAttr> {
 public:
  // Reads name="value" pairs from start in a zero-terminated text and returns where it
  // stopped: on ">", the terminator, or the first character that cannot begin a name (how
  // "/" and "?" end a list). Values are stored raw; a name without a quoted value is lost.
  // Never reads past the terminator.
  const char* Analyze(const char* start);
};

}  // namespace td
