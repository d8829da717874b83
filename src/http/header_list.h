#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace td {

// An ordered list of header lines (duplicates allowed, never sorted) with field access by
// name. A field is a line "name: value" followed by any continuation lines, which begin with
// a blank or a TAB. Names match without regard to letter case.
class TIdHeaderList {
 public:
  TIdHeaderList() = default;
  explicit TIdHeaderList(int foldWidth) : FoldWidth(foldWidth) {}

  int Count() const { return static_cast<int>(lines_.size()); }
  // Raise ListIndexError outside the list.
  const std::string& Get(int index) const;
  void Put(int index, std::string line);
  void Insert(int index, std::string line);
  void Delete(int index);
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  void Assign(const TIdHeaderList& other) { lines_ = other.lines_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  // Every line followed by CR LF.
  std::string Text() const;

  // The text before the first ":", upper-cased unless CaseSensitiveNames; not trimmed.
  std::string NameAt(int index) const;
  // The trimmed text after the name and ":", joined with its continuation lines when
  // UnfoldOnRead; empty outside the list.
  std::string ValueAt(int index) const;
  int IndexOfField(std::string_view name) const;
  std::string ValueOf(std::string_view name) const { return ValueAt(IndexOfField(name)); }
  // Sets, adds or, with an empty value, removes a field. A field that exists keeps its place
  // and takes the name as given.
  void SetField(std::string_view name, std::string_view value);
  // SetField for a name the list does not hold: the field goes at the end, without a search.
  void AddField(std::string_view name, std::string_view value);
  // Appends the value of every field with that name, in list order.
  void ExtractAll(std::string_view name, std::vector<std::string>& destination) const;

  std::vector<std::string> FoldText(std::string_view text) const;
  void InsertFolded(std::string_view text, int index);
  void DropContinuations(int index);
  // Wraps line at the last break character before width, inserting breakText; text inside
  // double quotes and a line without break characters are never wrapped.
  static std::string WrapHeaderText(std::string_view line, std::string_view breakText,
                                    std::string_view breakChars, int width);

  std::string Separator = ": ";
  bool CaseSensitiveNames = false;
  bool UnfoldOnRead = true;
  bool FoldOnWrite = true;
  int FoldWidth = 78;

 private:
  bool isContinuation(int index) const;
  bool fitsOneLine(std::string_view text) const;
  // The field's line (folded when FoldOnWrite) in place of the line at index.
  void putField(int index, std::string_view name, std::string_view value);

  std::vector<std::string> lines_;
};

}  // namespace td
