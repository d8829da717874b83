/*
 * Implements FileStream over a POSIX file descriptor. The constructor opens the file and refuses a
 * directory. read, write, seek and setSize map to read, write, lseek and ftruncate, and the
 * destructor closes the descriptor. Calls interrupted by a signal (EINTR) are retried, and other
 * failures become the stream's exceptions with strerror's text.
 */
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace td {
namespace {

std::string errnoText(int code) {
  return std::strerror(code);
}

}  // namespace

FileStream::FileStream(const std::string& path, Mode mode) : path_(path) {
  // O_CLOEXEC keeps the descriptor from passing into programs started with exec.
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::OpenRead:
      flags |= O_RDONLY;
      break;
    case Mode::OpenReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::Create:
      // Create truncates an existing file to zero length; the 0666 mode below applies only to a
      // new file, less the process umask.
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  do {
    descriptor_ = ::open(path.c_str(), flags, 0666);
  } while (descriptor_ < 0 && errno == EINTR);
  if (descriptor_ < 0) {
    // errno is saved before the message is built, because the allocations and strerror may change
    // it.
    const int code = errno;
    if (mode == Mode::Create) throw FileCreateError(path, errnoText(code));
    throw FileOpenError(path, errnoText(code));
  }
  struct stat status {};
  // Opening a directory read-only can succeed, so it is checked here; if fstat itself fails, the
  // stream stays open without this check.
  if (::fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(descriptor_);
    descriptor_ = -1;
    throw FileOpenError(path, "it is a directory");
  }
}

FileStream::~FileStream() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::size_t FileStream::read(void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer, count);
    // 0 means end of file; a positive count may be less than asked, and readBuffer loops over
    // that.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw StreamReadError(path_ + ": " + errnoText(errno));
  }
}

std::size_t FileStream::write(const void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t put = ::write(descriptor_, buffer, count);
    if (put >= 0) return static_cast<std::size_t>(put);
    if (errno != EINTR) throw StreamWriteError(path_ + ": " + errnoText(errno));
  }
}

std::int64_t FileStream::seek(std::int64_t offset, SeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == SeekOrigin::Current) whence = SEEK_CUR;
  if (origin == SeekOrigin::End) whence = SEEK_END;
  const off_t result = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
  if (result < 0) throw StreamReadError(path_ + ": " + errnoText(errno));
  return result;
}

void FileStream::setSize(std::int64_t size) {
  if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) {
    throw StreamWriteError(path_ + ": " + errnoText(errno));
  }
  // When the file shrank below the position, the position is pulled back to the new end.
  if (position() > size) setPosition(size);
}

std::string readWholeFile(const std::string& path) {
  FileStream file(path, FileStream::Mode::OpenRead);
  std::string content;
  char block[65536];
  for (;;) {
    const std::size_t got = file.read(block, sizeof block);
    // Reading until a 0 return rather than trusting a reported size also covers files whose size
    // is not known ahead.
    if (got == 0) break;
    content.append(block, got);
  }
  return content;
}

}  // namespace td
