#pragma once

#include <array>
#include <string>
#include <string_view>

#include "xml/attr_list.h"
#include "xml/nvp_list.h"

namespace td {

// The records a DOCTYPE's declarations fill. The scanner reads them when it supplies declared
// attribute defaults and types in tags and expands entity references.

enum TDtdElemType { deElement, deAttList, deEntity, deNotation, dePI, deComment, deError };

enum TElemType { etEmpty, etAny, etChildren, etMixed };
inline constexpr std::array<std::string_view, 4> CElemType_Name = {"Empty", "Any", "Childs only",
                                                                   "Mixed"};

enum TAttrDefault { adDefault, adRequired, adImplied, adFixed };
inline constexpr std::array<std::string_view, 4> CAttrDefault_Name = {"Default", "Required",
                                                                      "Implied", "Fixed"};

// An attribute declaration; Value is the default or fixed value.
struct TAttrDef : TNvpNode {
  using TNvpNode::TNvpNode;

  std::string TypeDefinition;
  std::string NotationNames;
  TAttrType AttrType = atUnknown;
  TAttrDefault AttrDefault = adDefault;
};

// An element declaration with its attribute declarations, sorted by attribute name.
struct TElemDef : TNvpMap<TAttrDef> {
  TElemDef() = default;
  explicit TElemDef(std::string name) : Name(std::move(name)) {}

  std::string Name;
  TElemType ElemType = etAny;
  std::string Definition;
};

using TElemList = TNvpMap<TElemDef>;

// Value is the replacement text of an internal entity, empty for an external one.
struct TEntityDef : TNvpNode {
  using TNvpNode::TNvpNode;

  std::string SystemId;
  std::string PublicId;
  std::string NotationId;
};

// Value is the system identifier.
struct TNotationDef : TNvpNode {
  using TNvpNode::TNvpNode;

  std::string PublicId;
};

struct TExternalID {
  std::string PublicId;
  std::string SystemId;
  const char* Final = nullptr;
};

// What the scanner reports for each declaration, processing instruction, comment and error of
// a DOCTYPE; which of the pointers is set depends on ElementType.
struct TDtdElementRec {
  const char* Start = nullptr;
  const char* Final = nullptr;
  TDtdElemType ElementType = deError;
  const TElemDef* ElemDef = nullptr;
  const TEntityDef* EntityDef = nullptr;
  const TNotationDef* NotationDef = nullptr;
  const char* Target = nullptr;
  const char* Content = nullptr;
  const TAttrList* Attributes = nullptr;
  const char* ErrorPos = nullptr;
};

}  // namespace td
