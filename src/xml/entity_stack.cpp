/*
 * Keeps a parser's open entity expansions as a stack. Each push records the owner's current
 * encoding and where scanning resumes, and optionally the entity's name and its loaded parser. Pop
 * returns the resume position and restores the encoding, and IsExpanding lets the parser refuse a
 * reference to an entity that is already open.
 */
#include "xml/entity_stack.h"

#include "xml/xml_parser.h"

namespace td {

TEntityStack::TEntityStack(TXmlParser& owner) : owner_(owner) {}

TEntityStack::~TEntityStack() = default;

void TEntityStack::Push(const char* returnPos) {
  Push(nullptr, returnPos);
}

void TEntityStack::Push(std::unique_ptr<TXmlParser> externalParser, const char* returnPos) {
  nodes_.push_back({std::move(externalParser), owner_.CurrentEncoding, returnPos, {}, false});
}

void TEntityStack::PushEntity(std::string_view name, bool parameterEntity,
                              std::unique_ptr<TXmlParser> externalParser, const char* returnPos) {
  nodes_.push_back({std::move(externalParser), owner_.CurrentEncoding, returnPos, std::string(name),
                    parameterEntity});
}

bool TEntityStack::IsExpanding(std::string_view name, bool parameterEntity) const {
  for (const TEntityStackNode& node : nodes_) {
    if (node.ParameterEntity == parameterEntity && node.EntityName == name) return true;
  }
  return false;
}

const char* TEntityStack::Pop() {
  if (nodes_.empty()) return nullptr;
  // The node is moved out before pop_back, so it and its parser live until Pop returns.
  TEntityStackNode node = std::move(nodes_.back());
  nodes_.pop_back();
  if (!node.SavedEncoding.empty()) owner_.CurrentEncoding = std::move(node.SavedEncoding);
  return node.ReturnPos;
}

void TEntityStack::Clear() {
  nodes_.clear();
}

}  // namespace td
