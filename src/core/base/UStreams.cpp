#include "base/UStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace slabling {

namespace fs = std::filesystem;

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  const std::size_t got = Read(buffer, count);
  if (got != count)
    throw EStreamError("unexpected end of stream: " + std::to_string(count) + " bytes wanted, " +
                       std::to_string(got) + " left");
}

std::uint64_t TStream::Remaining() const {
  const std::uint64_t size = Size();
  const std::uint64_t position = Position();
  return position < size ? size - position : 0;
}

// ---------------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const fs::path& fileName, TMode mode)
    : FFileName(fileName), FMode(mode), FBuffer(new std::uint8_t[kBufferSize]) {
  const int flags = mode == TMode::Read     ? O_RDONLY | O_CLOEXEC
                    : mode == TMode::Create ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC
                                            : O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
  do {
    FHandle = ::open(fileName.c_str(), flags, 0666);
  } while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) Fail("cannot open");
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) Fail("cannot read the status of");
  if (S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    throw EStreamError("cannot open '" + fileName.string() + "': it is a directory");
  }
  FFileSize = std::uint64_t(st.st_size);
}

TFileStream::~TFileStream() {
  if (FHandle < 0) return;
  try {
    Flush();
  } catch (const EStreamError&) {
    // A destructor cannot report; callers that care call Flush themselves.
  }
  ::close(FHandle);
}

void TFileStream::Fail(const char* what) const {
  const int error = errno;
  throw EStreamError(std::string(what) + " '" + FFileName.string() + "': " + std::strerror(error),
                     error);
}

void TFileStream::ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  done = 0;
  while (done < count) {
    const ssize_t n = ::pread(FHandle, out + done, count - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read");
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
}

void TFileStream::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(FHandle, in + done, count - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write");
    }
    done += std::size_t(n);
  }
  FFileSize = std::max(FFileSize, offset + count);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  if (count == 0) return 0;
  if (FMode != TMode::Read) Flush();
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    // Serve what the buffer holds at the position.
    if (FPosition >= FBufferStart && FPosition < FBufferStart + FBufferLength) {
      const std::size_t at = std::size_t(FPosition - FBufferStart);
      const std::size_t n = std::min(count - total, FBufferLength - at);
      std::memcpy(out + total, FBuffer.get() + at, n);
      total += n;
      FPosition += n;
      continue;
    }
    const std::size_t left = count - total;
    std::size_t got = 0;
    if (left >= kBufferSize) {
      // Large reads go straight into the caller's memory.
      ReadAt(FPosition, out + total, left, got);
      total += got;
      FPosition += got;
      break;
    }
    ReadAt(FPosition, FBuffer.get(), kBufferSize, got);
    FBufferStart = FPosition;
    FBufferLength = got;
    if (got == 0) break;
  }
  return total;
}

void TFileStream::Write(const void* buffer, std::size_t count) {
  if (FMode == TMode::Read)
    throw EStreamError("cannot write '" + FFileName.string() + "': it is open for reading");
  if (count == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  // The buffer holds bytes pending at FBufferStart; a write elsewhere flushes them first.
  if (FBufferLength > 0 && FPosition != FBufferStart + FBufferLength) Flush();
  if (FBufferLength == 0) FBufferStart = FPosition;
  if (FBufferLength + count <= kBufferSize) {
    std::memcpy(FBuffer.get() + FBufferLength, in, count);
    FBufferLength += count;
  } else {
    Flush();
    if (count >= kBufferSize) {
      WriteAt(FPosition, in, count);
    } else {
      FBufferStart = FPosition;
      std::memcpy(FBuffer.get(), in, count);
      FBufferLength = count;
    }
  }
  FPosition += count;
}

void TFileStream::Flush() {
  if (FMode == TMode::Read) return;
  if (FBufferLength > 0) {
    const std::size_t length = FBufferLength;
    FBufferLength = 0;  // a failed write is not retried by the destructor
    WriteAt(FBufferStart, FBuffer.get(), length);
  }
}

void TFileStream::SetPosition(std::uint64_t position) {
  if (FMode != TMode::Read && FBufferLength > 0 && position != FBufferStart + FBufferLength)
    Flush();
  FPosition = position;
}

std::uint64_t TFileStream::Size() const {
  if (FMode != TMode::Read) return std::max(FFileSize, FBufferStart + FBufferLength);
  return FFileSize;
}

// ---------------------------------------------------------------------------------------------
// TMemoryStream

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (count == 0 || FPosition >= FSize) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, FSize - FPosition);
  std::memcpy(buffer, FMemory.data() + FPosition, n);
  FPosition += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  const std::uint64_t end = FPosition + count;
  if (end > FMemory.size()) {
    // Grow to the next multiple of the step; the new bytes are zero.
    const std::uint64_t capacity = (end + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (FMemory.capacity() < capacity)
      FMemory.reserve(std::max<std::uint64_t>(capacity, FMemory.capacity() * 3 / 2));
    FMemory.resize(capacity, 0);
  }
  if (FPosition > FSize) std::memset(FMemory.data() + FSize, 0, FPosition - FSize);
  std::memcpy(FMemory.data() + FPosition, buffer, count);
  FPosition = end;
  FSize = std::max<std::uint64_t>(FSize, end);
}

TBytes TMemoryStream::TakeMemory() {
  TBytes memory = std::move(FMemory);
  FMemory.clear();
  FSize = 0;
  FPosition = 0;
  return memory;
}

// ---------------------------------------------------------------------------------------------
// TSpanStream

std::size_t TSpanStream::Read(void* buffer, std::size_t count) {
  if (count == 0 || FPosition >= FBytes.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, FBytes.size() - FPosition);
  std::memcpy(buffer, FBytes.data() + FPosition, n);
  FPosition += n;
  return n;
}

void TSpanStream::Write(const void*, std::size_t) {
  throw EStreamError("cannot write to a read-only stream");
}

// ---------------------------------------------------------------------------------------------

void SaveFileAtomically(const fs::path& fileName, const std::function<void(TStream&)>& write) {
  // Write beside the file a link points to, so that the link stays a link.
  fs::path target = fileName;
  std::error_code error;
  if (fs::is_symlink(target, error)) {
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (!error) target = resolved;
  }
  if (fs::is_directory(target, error))
    throw EStreamError("cannot create '" + fileName.string() + "': it is a directory");

  // The temporary file: a hidden name of its own beside the target, created exclusively.
  std::random_device seed;
  std::mt19937_64 random(seed());
  fs::path temporary;
  std::unique_ptr<TFileStream> stream;
  for (int attempt = 0;; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    temporary = target.parent_path() / ("." + target.filename().string() + suffix);
    try {
      stream = std::make_unique<TFileStream>(temporary, TFileStream::TMode::CreateNew);
      break;
    } catch (const EStreamError& e) {
      if (e.SystemError() == EEXIST && attempt < 16) continue;
      // Report the target's name, which is what the user knows.
      throw EStreamError(
          "cannot create '" + fileName.string() + "': " + std::strerror(e.SystemError()),
          e.SystemError());
    }
  }
  // A file that is replaced keeps its permissions.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) ::chmod(temporary.c_str(), existing.st_mode & 07777);
  try {
    write(*stream);
    stream->Flush();
    stream.reset();
    fs::rename(temporary, target);
  } catch (const fs::filesystem_error& e) {
    stream.reset();
    fs::remove(temporary, error);
    throw EStreamError("cannot write '" + fileName.string() + "': " + e.code().message());
  } catch (...) {
    stream.reset();
    fs::remove(temporary, error);
    throw;
  }
}

TBytes ReadFileBytes(const fs::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  TBytes bytes;
  bytes.resize(stream.Size());
  stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace slabling
