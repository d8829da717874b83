#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/stream.h"

namespace td {

class TIdSimpleBuffer;
using TIdBufferConsumedEvent = std::function<void(TIdSimpleBuffer& buffer, std::int64_t count)>;

// A growable byte stream in memory with cheap access to its bytes, consumed from the front.
// Growth is geometric; bytes are never zero-filled before they are written.
class TIdSimpleBuffer : public Stream {
 public:
  TIdSimpleBuffer() = default;
  TIdSimpleBuffer(const TIdSimpleBuffer&) = delete;
  TIdSimpleBuffer& operator=(const TIdSimpleBuffer&) = delete;

  std::size_t read(void* buffer, std::size_t count) override;
  std::size_t write(const void* buffer, std::size_t count) override;
  std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t size() override { return static_cast<std::int64_t>(Length()); }
  void setSize(std::int64_t size) override;

  // Unconsumed bytes and their count.
  const char* DataStart() const { return data_.get() + start_; }
  char* DataStart() { return data_.get() + start_; }
  std::size_t Length() const { return stored_ - start_; }
  bool Empty() const { return stored_ == start_; }

  // Appends at the end, whatever the position.
  void Append(const void* bytes, std::size_t count);
  // Room for count more bytes at the end; Commit makes the first n of them part of the data.
  char* Reserve(std::size_t count);
  void Commit(std::size_t count) { stored_ += count; }
  void Clear();

  // The first n bytes as text, then Discard(n). Raises EIdNotEnoughDataInBuffer.
  std::string TakeString(std::size_t n);
  // Drops the first n bytes and fires OnConsumed. Raises EIdNotEnoughDataInBuffer when fewer
  // are held.
  virtual void Discard(std::size_t n);

  TIdBufferConsumedEvent OnConsumed;

 protected:
  void ensureCapacity(std::size_t needed);
  // Moves the unconsumed bytes to the front.
  void compact();

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t stored_ = 0;
  // Offset of the first unconsumed byte; only a managed buffer moves it.
  std::size_t start_ = 0;
  // Relative to start_.
  std::int64_t position_ = 0;
};

// A buffer that consumes by moving an offset and moves its bytes only once CompactThreshold
// bytes have been consumed, so taking many short lines does not copy the rest each time.
class TIdManagedBuffer : public TIdSimpleBuffer {
 public:
  // Inline for the common case of taking one short line from the front.
  void Discard(std::size_t n) override {
    if (n >= Length() || start_ + n >= compactThreshold_ || position_ != 0) {
      discardSlowly(n);
      return;
    }
    start_ += n;
    if (OnConsumed) OnConsumed(*this, static_cast<std::int64_t>(n));
  }

  std::size_t ConsumedBytes() const { return start_; }
  std::size_t CompactThreshold() const { return compactThreshold_; }
  void SetCompactThreshold(std::size_t threshold) { compactThreshold_ = threshold; }

 private:
  void discardSlowly(std::size_t n);

  std::size_t compactThreshold_ = 32768;
};

}  // namespace td
