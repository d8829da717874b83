#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/stream.h"

namespace td::bench {

// Takes every byte and keeps none, so the stream costs what an anchor's discarding costs.
class DiscardStream : public Stream {
 public:
  std::size_t read(void*, std::size_t) override { return 0; }
  std::size_t write(const void*, std::size_t count) override {
    written_ += static_cast<std::int64_t>(count);
    return count;
  }
  std::int64_t seek(std::int64_t, SeekOrigin) override { return written_; }
  std::int64_t size() override { return written_; }
  void setSize(std::int64_t) override {}

 private:
  std::int64_t written_ = 0;
};

}  // namespace td::bench
