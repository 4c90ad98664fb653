// Byte streams: the abstract stream, a buffered file stream, a growable memory stream and a
// read-only stream over bytes owned by someone else; and the atomic file save built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "base/UBase.h"

namespace slabling {

// Any failure of a stream: a read past the end, a failed write, a file that cannot be opened.
class EStreamError : public Exception {
 public:
  explicit EStreamError(const std::string& message, int systemError = 0)
      : Exception(message), FSystemError(systemError) {}
  // The errno value behind the failure, or 0.
  int SystemError() const { return FSystemError; }

 private:
  int FSystemError;
};

// A sequential byte stream with a 64-bit position.
class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to `count` bytes and returns how many were read (fewer only at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all `count` bytes or throws EStreamError.
  virtual void Write(const void* buffer, std::size_t count) = 0;
  virtual std::uint64_t Position() const = 0;
  virtual void SetPosition(std::uint64_t position) = 0;
  virtual std::uint64_t Size() const = 0;

  // Reads exactly `count` bytes or throws EStreamError naming how many were missing.
  void ReadBuffer(void* buffer, std::size_t count);
  // Bytes between the position and the end (0 when the position is past the end).
  std::uint64_t Remaining() const;
};

// A file opened for reading, or created for writing, through a 32768-byte buffer.
class TFileStream final : public TStream {
 public:
  // Read: an existing file. Create: a new file or an emptied existing one. CreateNew: a file
  // that must not exist yet.
  enum class TMode { Read, Create, CreateNew };
  static constexpr std::size_t kBufferSize = 32768;

  // Throws EStreamError naming the file and the system's reason when it cannot be opened.
  TFileStream(const std::filesystem::path& fileName, TMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::uint64_t Position() const override { return FPosition; }
  void SetPosition(std::uint64_t position) override;
  std::uint64_t Size() const override;

  // Writes out what the buffer holds; throws EStreamError on failure.
  void Flush();
  const std::filesystem::path& FileName() const { return FFileName; }

 private:
  void ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done);
  void WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
  [[noreturn]] void Fail(const char* what) const;

  std::filesystem::path FFileName;
  int FHandle = -1;
  TMode FMode;
  std::uint64_t FPosition = 0;
  std::uint64_t FFileSize = 0;  // size of the file on disk, without unflushed bytes
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::uint64_t FBufferStart = 0;  // file offset of FBuffer[0]
  std::size_t FBufferLength = 0;   // valid (read mode) or pending (create mode) bytes
};

// A stream over one growable buffer. The buffer grows in steps of 8192 bytes and new bytes are
// zero, so `Memory()` is always a whole number of steps with zeros after the written data.
class TMemoryStream final : public TStream {
 public:
  static constexpr std::size_t kGrowStep = 8192;

  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::uint64_t Position() const override { return FPosition; }
  void SetPosition(std::uint64_t position) override { FPosition = position; }
  std::uint64_t Size() const override { return FSize; }

  // The written bytes.
  std::span<const std::uint8_t> Bytes() const { return {FMemory.data(), FSize}; }
  // The whole buffer: the written bytes followed by zeros up to the buffer's capacity.
  const TBytes& Memory() const { return FMemory; }
  // Hands the whole buffer over and leaves the stream empty.
  TBytes TakeMemory();

 private:
  TBytes FMemory;
  std::size_t FSize = 0;
  std::uint64_t FPosition = 0;
};

// A read-only stream over bytes that the caller keeps alive.
class TSpanStream final : public TStream {
 public:
  explicit TSpanStream(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::uint64_t Position() const override { return FPosition; }
  void SetPosition(std::uint64_t position) override { FPosition = position; }
  std::uint64_t Size() const override { return FBytes.size(); }

 private:
  std::span<const std::uint8_t> FBytes;
  std::uint64_t FPosition = 0;
};

// Writes a file so that a failure never destroys what was there: `write` fills a new temporary
// file beside `fileName`, which replaces the target by a rename only once it is complete. On
// any failure the temporary file is removed and the error passes to the caller.
void SaveFileAtomically(const std::filesystem::path& fileName,
                        const std::function<void(TStream&)>& write);

// Reads a whole file into memory. Throws EStreamError when it cannot be read.
TBytes ReadFileBytes(const std::filesystem::path& fileName);

}  // namespace slabling
