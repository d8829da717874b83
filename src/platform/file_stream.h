#pragma once

#include <string>

#include "platform/stream.h"

namespace td {

// A stream over an open file. The constructor raises FileOpenError (for reading, also when
// the path is a directory) or FileCreateError; read and write failures raise StreamReadError
// and StreamWriteError. The file is closed when the object goes.
class FileStream : public Stream {
 public:
  enum class Mode { OpenRead, OpenReadWrite, Create };

  FileStream(const std::string& path, Mode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::size_t read(void* buffer, std::size_t count) override;
  std::size_t write(const void* buffer, std::size_t count) override;
  std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
  void setSize(std::int64_t size) override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int descriptor_ = -1;
};

// Reads a whole file to the end, whatever size it reports. Raises FileOpenError or
// StreamReadError.
std::string readWholeFile(const std::string& path);

}  // namespace td
