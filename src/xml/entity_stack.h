#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace td {

class TXmlParser;

struct TEntityStackNode {
  std::unique_ptr<TXmlParser> ExternalParser;  // the text of an external entity, or none
  std::string SavedEncoding;
  const char* ReturnPos = nullptr;
  std::string EntityName;  // whose text is being read; empty when pushed without a name
  bool ParameterEntity = false;
};

// Where scanning resumes when the text of an expanded entity ends; bound to its parser, whose
// encoding an entity's own prolog may change until the entity ends.
class TEntityStack {
 public:
  explicit TEntityStack(TXmlParser& owner);
  ~TEntityStack();
  TEntityStack(const TEntityStack&) = delete;
  TEntityStack& operator=(const TEntityStack&) = delete;

  void Push(const char* returnPos);
  // The node owns the parser until it is popped.
  void Push(std::unique_ptr<TXmlParser> externalParser, const char* returnPos);
  // The same, remembering which entity's text is read until the node is popped.
  void PushEntity(std::string_view name, bool parameterEntity,
                  std::unique_ptr<TXmlParser> externalParser, const char* returnPos);
  // The return position of the last node, or nullptr when the stack is empty. Frees the
  // node's parser and restores the encoding saved with it unless that was empty.
  const char* Pop();
  void Clear();

  // True while the text of that entity is being read: a reference to it now would never end.
  bool IsExpanding(std::string_view name, bool parameterEntity) const;

  int Count() const { return static_cast<int>(nodes_.size()); }
  bool empty() const { return nodes_.empty(); }

 private:
  TXmlParser& owner_;
  std::vector<TEntityStackNode> nodes_;
};

}  // namespace td
