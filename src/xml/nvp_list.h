#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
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

  // Adds nodes sorted by name, none of whose names the list holds, in one merge rather than
  // one insertion each.
  void AddSorted(std::vector<T> nodes) {
    if (nodes.empty()) return;
    std::vector<T> merged;
    merged.reserve(nodes_.size() + nodes.size());
    std::merge(std::make_move_iterator(nodes_.begin()), std::make_move_iterator(nodes_.end()),
               std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()),
               std::back_inserter(merged), [](const T& a, const T& b) { return a.Name < b.Name; });
    nodes_.swap(merged);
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

// The interface of TNvpList over a balanced tree, for the declaration lists a document fills
// one node at a time in any order: adding and replacing take logarithmic time where a sorted
// vector would shift every later node, which lets a long DOCTYPE in descending order take
// quadratic time. Lookups by index walk from the first node.
template <class T>
class TNvpMap {
  using Nodes = std::multimap<std::string, T, std::less<>>;

  template <class MapIterator, class Node>
  class NodeIterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Node*;
    using reference = Node&;

    NodeIterator() = default;
    explicit NodeIterator(MapIterator at) : at_(at) {}
    reference operator*() const { return at_->second; }
    pointer operator->() const { return &at_->second; }
    NodeIterator& operator++() {
      ++at_;
      return *this;
    }
    NodeIterator operator++(int) {
      NodeIterator before = *this;
      ++at_;
      return before;
    }
    NodeIterator& operator--() {
      --at_;
      return *this;
    }
    NodeIterator operator--(int) {
      NodeIterator before = *this;
      --at_;
      return before;
    }
    bool operator==(const NodeIterator&) const = default;

   private:
    MapIterator at_{};
  };

 public:
  using iterator = NodeIterator<typename Nodes::iterator, T>;
  using const_iterator = NodeIterator<typename Nodes::const_iterator, const T>;

  int Count() const { return static_cast<int>(nodes_.size()); }
  bool empty() const { return nodes_.empty(); }
  void Clear() { nodes_.clear(); }

  // Inserts in front of any nodes with the same name.
  T& Add(T node) {
    std::string name = node.Name;
    const auto at = nodes_.lower_bound(name);
    return nodes_.emplace_hint(at, std::move(name), std::move(node))->second;
  }

  // Puts the node in place of the first node with its name, or adds it: how a declaration
  // replaces an earlier one of the same name.
  T& Replace(T node) {
    if (T* existing = Node(std::string_view(node.Name))) {
      *existing = std::move(node);
      return *existing;
    }
    return Add(std::move(node));
  }

  T* Node(std::string_view name) {
    const auto found = nodes_.lower_bound(name);
    return found != nodes_.end() && found->first == name ? &found->second : nullptr;
  }
  const T* Node(std::string_view name) const { return const_cast<TNvpMap*>(this)->Node(name); }
  T* Node(int index) {
    return inRange(index) ? &std::next(nodes_.begin(), index)->second : nullptr;
  }
  const T* Node(int index) const { return const_cast<TNvpMap*>(this)->Node(index); }

  const std::string& Name(int index) const {
    const T* node = Node(index);
    return node != nullptr ? node->Name : noText();
  }
  const std::string& Value(int index) const {
    const T* node = Node(index);
    return node != nullptr ? node->Value : noText();
  }
  const std::string& Value(std::string_view name) const {
    const T* node = Node(name);
    return node != nullptr ? node->Value : noText();
  }

  iterator begin() { return iterator(nodes_.begin()); }
  iterator end() { return iterator(nodes_.end()); }
  const_iterator begin() const { return const_iterator(nodes_.begin()); }
  const_iterator end() const { return const_iterator(nodes_.end()); }

 private:
  static const std::string& noText() {
    static const std::string kEmpty;
    return kEmpty;
  }
  bool inRange(int index) const { return index >= 0 && index < Count(); }

  Nodes nodes_;
};

}  // namespace td
