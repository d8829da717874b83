/*
 * Byte buffer whose held bytes run from start_ to stored_ in data_, with a stream position
 * position_ counted from start_. Stream reads and writes work at position_, Append adds at the
 * end, and Discard or TakeString remove from the front and then call OnConsumed. ensureCapacity
 * either reuses the consumed front by compacting or reallocates. TIdManagedBuffer's discardSlowly
 * only advances start_ and compacts once it reaches a threshold.
 */
#include "net/simple_buffer.h"

#include <algorithm>
#include <cstring>

#include "net/net_exception.h"
#include "platform/errors.h"

namespace td {

std::size_t TIdSimpleBuffer::read(void* buffer, std::size_t count) {
  const auto length = static_cast<std::int64_t>(Length());
  // A position at or past the end, or a zero count, reads nothing.
  if (position_ >= length || count == 0) return 0;
  const std::size_t taken = std::min(count, static_cast<std::size_t>(length - position_));
  std::memcpy(buffer, DataStart() + position_, taken);
  position_ += static_cast<std::int64_t>(taken);
  return taken;
}

std::size_t TIdSimpleBuffer::write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  const auto at = static_cast<std::size_t>(position_);
  // Example: 10 bytes held, position 12, count 3. The buffer grows, bytes 10 and 11 become zero,
  // and 15 bytes are held.
  if (at + count > Length()) {
    ensureCapacity(start_ + at + count);
    // A position past the end leaves a gap; fill it so no stale bytes are exposed.
    if (at > Length()) std::memset(DataStart() + Length(), 0, at - Length());
    stored_ = start_ + at + count;
  }
  std::memcpy(DataStart() + at, buffer, count);
  position_ += static_cast<std::int64_t>(count);
  return count;
}

std::int64_t TIdSimpleBuffer::seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(Length());
  const std::int64_t target = base + offset;
  // Only negative targets are refused. A position past the end is allowed, and a later write
  // zero-fills the gap.
  if (target < 0) throw StreamReadError("cannot seek to position " + std::to_string(target));
  position_ = target;
  return position_;
}

void TIdSimpleBuffer::setSize(std::int64_t size) {
  if (size < 0) throw StreamWriteError("cannot set a size of " + std::to_string(size));
  const auto wanted = static_cast<std::size_t>(size);
  if (wanted > Length()) {
    ensureCapacity(start_ + wanted);
    std::memset(DataStart() + Length(), 0, wanted - Length());
  }
  stored_ = start_ + wanted;
  // Shrinking pulls the position back to the new end.
  position_ = std::min(position_, size);
}

void TIdSimpleBuffer::Append(const void* bytes, std::size_t count) {
  if (count == 0) return;
  std::memcpy(Reserve(count), bytes, count);
  Commit(count);
}

char* TIdSimpleBuffer::Reserve(std::size_t count) {
  // The pointer is valid only until the next growth or compaction.
  ensureCapacity(stored_ + count);
  return data_.get() + stored_;
}

void TIdSimpleBuffer::Clear() {
  stored_ = 0;
  start_ = 0;
  position_ = 0;
}

std::string TIdSimpleBuffer::TakeString(std::size_t n) {
  if (n > Length()) throw EIdNotEnoughDataInBuffer();
  std::string text(DataStart(), n);
  Discard(n);
  return text;
}

void TIdSimpleBuffer::Discard(std::size_t n) {
  if (n > Length()) throw EIdNotEnoughDataInBuffer();
  // Consuming everything resets all offsets, so new bytes start at the front.
  if (n == Length()) {
    Clear();
  } else {
    std::memmove(DataStart(), DataStart() + n, Length() - n);
    stored_ -= n;
    // The position moves back with the data but not below 0.
    position_ = std::max<std::int64_t>(position_ - static_cast<std::int64_t>(n), 0);
  }
  if (OnConsumed) OnConsumed(*this, static_cast<std::int64_t>(n));
}

void TIdSimpleBuffer::ensureCapacity(std::size_t needed) {
  if (needed <= capacity_) return;
  // Reuse the consumed front before growing.
  if (start_ > 0 && needed - start_ <= capacity_) {
    compact();
    return;
  }
  // The buffer at least doubles, with 4096 as a floor, so repeated appends grow it geometrically.
  const std::size_t wanted = std::max({needed - start_, capacity_ * 2, std::size_t{4096}});
  auto grown = std::make_unique_for_overwrite<char[]>(wanted);
  // Only the live bytes are copied, which drops the consumed front.
  if (Length() > 0) std::memcpy(grown.get(), DataStart(), Length());
  stored_ = Length();
  start_ = 0;
  data_ = std::move(grown);
  capacity_ = wanted;
}

void TIdSimpleBuffer::compact() {
  if (start_ == 0) return;
  const std::size_t length = Length();
  if (length > 0) std::memmove(data_.get(), DataStart(), length);
  start_ = 0;
  stored_ = length;
}

void TIdManagedBuffer::discardSlowly(std::size_t n) {
  if (n > Length()) throw EIdNotEnoughDataInBuffer();
  if (n == Length()) {
    Clear();
  } else {
    start_ += n;
    position_ = std::max<std::int64_t>(position_ - static_cast<std::int64_t>(n), 0);
    // Compacting at the threshold bounds the dead space in front while avoiding a memmove on every
    // discard.
    if (start_ >= compactThreshold_) compact();
  }
  if (OnConsumed) OnConsumed(*this, static_cast<std::int64_t>(n));
}

}  // namespace td
