#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace td {

// A name/value pair: an attribute, a declaration, a prolog setting.
struct TNvpNode {
  TNvpNode() = default;
  TNvpNode(std::string name, std::string value) : Name(std::move(name)), Value(std::move(value)) {}

  std::string Name;
  std::string Value;
};

// A list of nodes kept sorted by Name in byte order, so that lookups are binary searches.
// Several nodes may share a name; the one added last comes first among them. T is any type
// with a std::string Name (and a Value for the Value accessors); nodes are held by value, so
// positions into a node's strings stay valid only while the list is unchanged.
template <class T>
class TNvpList {
 public:
  int Count() const { return static_cast<int>(nodes_.size()); }
  bool empty() const { return nodes_.empty(); }
  void Clear() { nodes_.clear(); }

  // Inserts in front of any nodes with the same name.
  T& Add(T node) {
    auto at =
        std::lower_bound(nodes_.begin(), nodes_.end(), std::string_view(node.Name), lessThanName);
    return *nodes_.insert(at, std::move(node));
  }

  // Puts the node in place of the first node with its name, or adds it: how a declaration
  // replaces an earlier one of the same name.
  T& Replace(T node) {
    if (T* existing = find(node.Name)) {
      *existing = std::move(node);
      return *existing;
    }
    return Add(std::move(node));
  }

  // A node with that name or nullptr; the index outside 0..Count()-1 gives nullptr.
  T* Node(std::string_view name) { return find(name); }
  const T* Node(std::string_view name) const { return const_cast<TNvpList*>(this)->find(name); }
  T* Node(int index) { return inRange(index) ? &nodes_[static_cast<std::size_t>(index)] : nullptr; }
  const T* Node(int index) const {
    return inRange(index) ? &nodes_[static_cast<std::size_t>(index)] : nullptr;
  }

  // Empty for an index outside the list or a name that is not there.
  const std::string& Name(int index) const { return inRange(index) ? at(index).Name : noText(); }
  const std::string& Value(int index) const { return inRange(index) ? at(index).Value : noText(); }
  const std::string& Value(std::string_view name) const {
    const T* node = Node(name);
    return node != nullptr ? node->Value : noText();
  }

  auto begin() { return nodes_.begin(); }
  auto end() { return nodes_.end(); }
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }

 protected:
  // Filling a list in one pass: append in document order, then sortAppended once. The result
  // equals adding the nodes one by one, without the quadratic cost of inserting in front.
  T& append(T node) { return nodes_.emplace_back(std::move(node)); }
  void sortAppended() {
    if (nodes_.size() < 2) return;
    std::reverse(nodes_.begin(), nodes_.end());
    std::stable_sort(nodes_.begin(), nodes_.end(),
                     [](const T& a, const T& b) { return a.Name < b.Name; });
  }

 private:
  static bool lessThanName(const T& node, std::string_view name) { return node.Name < name; }
  static const std::string& noText() {
    static const std::string kEmpty;
    return kEmpty;
  }
  bool inRange(int index) const { return index >= 0 && index < Count(); }
  const T& at(int index) const { return nodes_[static_cast<std::size_t>(index)]; }
  T* find(std::string_view name) {
    auto found = std::lower_bound(nodes_.begin(), nodes_.end(), name, lessThanName);
    return found != nodes_.end() && found->Name == name ? &*found : nullptr;
  }

  std::vector<T> nodes_;
};

}  // namespace td
