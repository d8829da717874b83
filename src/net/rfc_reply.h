#pragma once

#include <string>
#include <vector>

namespace td {

// The reply of a command/reply protocol: «250-first», ..., «250 last». The HTTP engine does
// not use it.
class TIdRFCReply {
 public:
  // Takes the lines of one reply; the code is read from the first line (0 when it has none).
  void SetReply(const std::vector<std::string>& lines);
  void Clear();

  int NumericCode() const { return numericCode_; }
  const std::string& TextCode() const { return textCode_; }
  // The lines without their code and separator.
  const std::vector<std::string>& Text() const { return text_; }
  // The lines joined with CR LF.
  std::string TextAsString() const;

 private:
  int numericCode_ = 0;
  std::string textCode_;
  std::vector<std::string> text_;
};

}  // namespace td
