/*
 * Gives Stream its default size and its all-or-raise readBuffer and writeBuffer loops. It also
 * implements MemoryStream over a std::string with a separate position. CappedMemoryStream checks
 * the size a write or resize would reach before it lets MemoryStream act.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace td {

std::int64_t Stream::size() {
  // The default seeks to the end and back, so it needs a seekable stream; subclasses that know
  // their size override it.
  const std::int64_t saved = position();
  const std::int64_t end = seek(0, SeekOrigin::End);
  seek(saved, SeekOrigin::Begin);
  return end;
}

void Stream::readBuffer(void* buffer, std::size_t count) {
  auto* target = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = read(target + done, count - done);
    // A 0 from read means the end, so looping on would never finish.
    if (got == 0) {
      throw StreamReadError("the stream ended after " + std::to_string(done) + " of " +
                            std::to_string(count) + " bytes");
    }
    done += got;
  }
}

void Stream::writeBuffer(const void* buffer, std::size_t count) {
  const auto* source = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t put = write(source + done, count - done);
    // A stream that takes no bytes would otherwise keep this loop running forever.
    if (put == 0) {
      throw StreamWriteError("the stream took " + std::to_string(done) + " of " +
                             std::to_string(count) + " bytes");
    }
    done += put;
  }
}

std::size_t MemoryStream::read(void* buffer, std::size_t count) {
  const auto length = static_cast<std::int64_t>(bytes_.size());
  if (position_ >= length || count == 0) return 0;
  const std::size_t available = static_cast<std::size_t>(length - position_);
  const std::size_t taken = std::min(count, available);
  std::memcpy(buffer, bytes_.data() + position_, taken);
  position_ += static_cast<std::int64_t>(taken);
  return taken;
}

std::size_t MemoryStream::write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // The position may lie past the end after a seek, and resize fills the gap with zero bytes:
  // writing 2 bytes at position 10 of a 4-byte stream gives 12 bytes, with 6 zeros before the new
  // ones.
  const auto start = static_cast<std::size_t>(position_);
  if (start + count > bytes_.size()) {
    if (bytes_.capacity() < start + count) {
      // Doubling the capacity keeps a run of small writes at amortised linear cost.
      bytes_.reserve(std::max(start + count, bytes_.capacity() * 2));
    }
    bytes_.resize(start + count);
  }
  std::memcpy(bytes_.data() + start, buffer, count);
  position_ += static_cast<std::int64_t>(count);
  return count;
}

std::int64_t MemoryStream::seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(bytes_.size());
  const std::int64_t target = base + offset;
  if (target < 0) {
    throw StreamReadError("cannot seek to position " + std::to_string(target));
  }
  position_ = target;
  return position_;
}

void MemoryStream::setSize(std::int64_t size) {
  if (size < 0) throw StreamWriteError("cannot set a size of " + std::to_string(size));
  bytes_.resize(static_cast<std::size_t>(size));
  // A shrink below the position pulls the position back to the new end.
  position_ = std::min(position_, size);
}

std::size_t CappedMemoryStream::write(const void* buffer, std::size_t count) {
  // The check runs before any byte is written, so a refused write leaves the stream unchanged; a
  // write that ends exactly at the cap is allowed.
  check(position() + static_cast<std::int64_t>(count));
  return MemoryStream::write(buffer, count);
}

void CappedMemoryStream::setSize(std::int64_t size) {
  check(size);
  MemoryStream::setSize(size);
}

void CappedMemoryStream::check(std::int64_t size) const {
  if (size > cap_) throw StreamCapExceeded(cap_);
}

}  // namespace td
