#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/stream.h"

namespace td {

// A stream that reads memory the caller owns and keeps alive; it never copies or changes it.
// Writing takes no bytes; changing the size raises StreamWriteError.
class TIdReadMemoryStream : public Stream {
 public:
  TIdReadMemoryStream() = default;
  TIdReadMemoryStream(const void* memory, std::size_t size) { SetPointer(memory, size); }

  // Wraps new memory and rewinds.
  void SetPointer(const void* memory, std::size_t size);

  std::size_t read(void* buffer, std::size_t count) override;
  std::size_t write(const void* buffer, std::size_t count) override;
  std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t size() override { return static_cast<std::int64_t>(size_); }
  void setSize(std::int64_t size) override;

 private:
  const char* memory_ = nullptr;
  std::size_t size_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace td
