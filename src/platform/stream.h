#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace td {

enum class SeekOrigin { Begin, Current, End };

// A byte stream with a position. read() and write() may move fewer bytes than asked (read
// returns 0 at the end); readBuffer() and writeBuffer() move all or raise.
class Stream {
 public:
  virtual ~Stream() = default;

  virtual std::size_t read(void* buffer, std::size_t count) = 0;
  virtual std::size_t write(const void* buffer, std::size_t count) = 0;
  // Returns the new position. Raises StreamReadError for a position before the start.
  virtual std::int64_t seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::int64_t size();
  virtual void setSize(std::int64_t size) = 0;

  std::int64_t position() { return seek(0, SeekOrigin::Current); }
  void setPosition(std::int64_t position) { seek(position, SeekOrigin::Begin); }

  // Raises StreamReadError when the stream ends before count bytes.
  void readBuffer(void* buffer, std::size_t count);
  // Raises StreamWriteError when the stream takes fewer than count bytes.
  void writeBuffer(const void* buffer, std::size_t count);
};

// A growable stream in memory; the bytes live in a std::string.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string initial) : bytes_(std::move(initial)) {}

  std::size_t read(void* buffer, std::size_t count) override;
  std::size_t write(const void* buffer, std::size_t count) override;
  std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  void setSize(std::int64_t size) override;

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::int64_t position_ = 0;
};

// A memory stream that refuses to grow past a cap, so that a peer cannot fill the memory its
// bytes are read into: a write or a size beyond the cap raises StreamCapExceeded and leaves
// the stream as it was.
class CappedMemoryStream : public MemoryStream {
 public:
  explicit CappedMemoryStream(std::int64_t cap) : cap_(cap) {}

  std::size_t write(const void* buffer, std::size_t count) override;
  void setSize(std::int64_t size) override;
  std::int64_t cap() const { return cap_; }

 private:
  void check(std::int64_t size) const;

  std::int64_t cap_;
};

// A memory stream read and written as 8-bit text.
class StringStream : public MemoryStream {
 public:
  StringStream() = default;
  explicit StringStream(std::string text) : MemoryStream(std::move(text)) {}

  const std::string& dataString() const { return bytes(); }
};

}  // namespace td
