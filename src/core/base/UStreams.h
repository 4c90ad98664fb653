// Byte streams: the abstract stream, a buffered file stream, a growable memory stream and a
// read-only stream over bytes owned by someone else; and the atomic file save built on them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "base/UBase.h"

namespace slabling {

// Any failure of a stream: a read past the end, a failed write, a file that cannot be opened.
// Failures of files name the file (Facts().File) and the system's reason (Facts().SystemError).
class EStreamError : public Exception {
 public:
  EStreamError(TErrorKind kind, const std::string& message, TErrorFacts facts = {})
      : Exception(kind, message, std::move(facts)) {}
  // The errno value behind the failure, or 0.
  int SystemError() const { return Facts().SystemError; }
};

// The failure of `what` ("cannot open", "cannot write") on a file for the system's `error`:
// its kind follows the error (no such file, a folder) and the direction of the work.
[[noreturn]] void ThrowFileError(const std::filesystem::path& fileName, const char* what, int error,
                                 bool writing);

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
  // Read: an existing regular file (a pipe or a device is refused without waiting on it).
  // Create: a new file or an emptied existing one. CreateNew: a file that must not exist yet.
  enum class TMode { Read, Create, CreateNew };
  static constexpr std::size_t kBufferSize = 32768;

  // Throws EStreamError naming the file and the system's reason when it cannot be opened.
  TFileStream(const std::filesystem::path& fileName, TMode mode);
  // How a file opened already is written: at any position (a regular file), or only from the
  // start to the end (a pipe, a terminal, a device), where a write behind the end is refused.
  enum class TAccess { Positioned, Sequential };
  // Writes to a file opened already, which the stream takes over and closes; its errors name
  // `fileName`.
  TFileStream(int handle, const std::filesystem::path& fileName,
              TAccess access = TAccess::Positioned);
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
  // Flush, then waits until the file's data are on the disk (fsync).
  void Sync();
  const std::filesystem::path& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

 private:
  void ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done);
  void WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
  [[noreturn]] void Fail(const char* what) const;

  std::filesystem::path FFileName;
  int FHandle = -1;
  TMode FMode;
  TAccess FAccess = TAccess::Positioned;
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

  // Room for `count` bytes at the position, for the caller to fill in place of a Write of them:
  // the position and the size move past them, and the buffer grows as Write grows it. The
  // bytes are not initialised, and the pointer holds until the stream next grows.
  std::uint8_t* Room(std::size_t count);
  // Makes room for `bytes` in all, so that writing that much takes memory once.
  void Reserve(std::size_t bytes) { FMemory.reserve((bytes + kGrowStep - 1) / kGrowStep * kGrowStep); }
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

// A stream that only counts what is written to it: the size a file would have.
class TCountingStream final : public TStream {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void*, std::size_t count) override {
    FPosition += count;
    FSize = std::max(FSize, FPosition);
  }
  std::uint64_t Position() const override { return FPosition; }
  void SetPosition(std::uint64_t position) override { FPosition = position; }
  std::uint64_t Size() const override { return FSize; }

 private:
  std::uint64_t FPosition = 0, FSize = 0;
};

// Writes a file so that a failure never destroys what was there: `write` fills a new temporary
// file in the target's folder, which replaces the target by a rename only once it is complete
// and on the disk. What it guarantees:
//  - never half a file: the target is the old file or the whole new one, also after a crash or
//    a power cut (the new file is synced before the rename, the folder after it);
//  - never a file others could read: the temporary file is readable by its owner only, and
//    gets the replaced file's permissions (or, for a new file, 0666 less the umask) only when
//    it is complete; the replaced file's owner and group are kept where the system allows;
//  - nothing left behind: the temporary file has no name while it is written (O_TMPFILE);
//    where the file system cannot do that, it has a name of its own that the next save in the
//    folder removes once the process that made it is gone;
//  - links: a symbolic link (or a chain of them, even one whose end does not exist yet) is
//    written through, to the file it points to; a hard link is not kept: the name given gets
//    a new file, and other names of the old file keep the old content;
//  - a file the user may not write is refused, as an ordinary write would refuse it;
//  - only files are replaced: a folder (IsAFolder), a FIFO, a socket or a block device
//    (NotARegularFile) is refused, also behind a link, and nothing is created; a character
//    device (/dev/null, a terminal) is opened as it is and written from start to end, never
//    replaced, and a write it refuses (/dev/full) fails as CannotWrite. The target is looked
//    at again right before the rename, which never replaces what is not a file.
// Every error names `fileName` and the system's reason; the temporary file is gone after it.
enum class TTemporaryFile { Unnamed, Named };
void SaveFileAtomically(const std::filesystem::path& fileName,
                        const std::function<void(TStream&)>& write,
                        TTemporaryFile temporary = TTemporaryFile::Unnamed);

// Reads a whole file into memory. Throws EStreamError when it cannot be read.
TBytes ReadFileBytes(const std::filesystem::path& fileName);

}  // namespace slabling
