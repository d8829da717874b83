/*
 * Implements a read-only stream over borrowed memory: reads copy from memory_ at position_ and
 * advance it, while writes and resizing are refused.
 */
#include "platform/read_memory_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace td {

void TIdReadMemoryStream::SetPointer(const void* memory, std::size_t size) {
  memory_ = static_cast<const char*>(memory);
  // A null pointer counts as empty whatever size is given, so read never copies from it.
  size_ = memory_ == nullptr ? 0 : size;
  position_ = 0;
}

std::size_t TIdReadMemoryStream::read(void* buffer, std::size_t count) {
  const auto length = static_cast<std::int64_t>(size_);
  if (position_ >= length || count == 0) return 0;
  const std::size_t taken = std::min(count, static_cast<std::size_t>(length - position_));
  std::memcpy(buffer, memory_ + position_, taken);
  position_ += static_cast<std::int64_t>(taken);
  return taken;
}

std::size_t TIdReadMemoryStream::write(const void*, std::size_t) {
  // Because this takes no bytes, writeBuffer raises StreamWriteError on this stream.
  return 0;
}

std::int64_t TIdReadMemoryStream::seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(size_);
  const std::int64_t target = base + offset;
  // Only a negative target is refused; a position past the end is kept, and read then returns 0.
  if (target < 0) throw StreamReadError("cannot seek to position " + std::to_string(target));
  position_ = target;
  return position_;
}

void TIdReadMemoryStream::setSize(std::int64_t) {
  throw StreamWriteError("the memory of a read-only stream cannot be resized");
}

}  // namespace td
