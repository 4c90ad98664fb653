#include "base/UStreams.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace slabling {

namespace fs = std::filesystem;

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  const std::size_t got = Read(buffer, count);
  if (got != count)
    throw EStreamError(TErrorKind::Truncated,
                       "unexpected end of stream: " + std::to_string(count) + " bytes wanted, " +
                           std::to_string(got) + " left",
                       {.Amount = count - got});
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
  // A pipe or a device opened for reading could block for ever: it is opened without waiting,
  // and refused below, as only regular files are read.
  const int flags = mode == TMode::Read     ? O_RDONLY | O_CLOEXEC | O_NONBLOCK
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
    throw EStreamError(TErrorKind::IsAFolder,
                       "cannot open '" + fileName.string() + "': it is a directory",
                       {.File = fileName.string(), .SystemError = EISDIR});
  }
  if (mode == TMode::Read && !S_ISREG(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    throw EStreamError(TErrorKind::NotARegularFile,
                       "cannot open '" + fileName.string() +
                           "': it is not a regular file (a pipe, a device or a socket)",
                       {.File = fileName.string()});
  }
  FFileSize = std::uint64_t(st.st_size);
}

TFileStream::TFileStream(int handle, const fs::path& fileName, TAccess access)
    : FFileName(fileName),
      FHandle(handle),
      FMode(TMode::Create),
      FAccess(access),
      FBuffer(new std::uint8_t[kBufferSize]) {}

TFileStream::~TFileStream() {
  if (FHandle < 0) return;
  try {
    Flush();
  } catch (const EStreamError&) {
    // A destructor cannot report; callers that care call Flush themselves.
  }
  ::close(FHandle);
}

void ThrowFileError(const fs::path& fileName, const char* what, int error, bool writing) {
  const TErrorKind kind = error == ENOENT && !writing ? TErrorKind::FileNotFound
                          : error == EISDIR           ? TErrorKind::IsAFolder
                          : writing                   ? TErrorKind::CannotWrite
                                                      : TErrorKind::CannotRead;
  throw EStreamError(kind,
                     std::string(what) + " '" + fileName.string() + "': " + std::strerror(error),
                     {.File = fileName.string(), .SystemError = error});
}

void TFileStream::Fail(const char* what) const {
  ThrowFileError(FFileName, what, errno, FMode != TMode::Read);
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
  const bool sequential = FAccess == TAccess::Sequential;
  if (sequential && offset != FFileSize)
    throw EStreamError(TErrorKind::CannotWrite,
                       "cannot write '" + FFileName.string() +
                           "': it is written from start to end only",
                       {.File = FFileName.string()});
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = sequential
                          ? ::write(FHandle, in + done, count - done)
                          : ::pwrite(FHandle, in + done, count - done, off_t(offset + done));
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
    throw EStreamError(TErrorKind::CannotWrite,
                       "cannot write '" + FFileName.string() + "': it is open for reading",
                       {.File = FFileName.string()});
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

void TFileStream::Sync() {
  Flush();
  while (::fsync(FHandle) != 0)
    if (errno != EINTR) Fail("cannot write");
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
  std::memcpy(Room(count), buffer, count);
}

std::uint8_t* TMemoryStream::Room(std::size_t count) {
  const std::uint64_t end = FPosition + count;
  if (end > FMemory.size()) {
    // Grow to the next multiple of the step; the new bytes past the room are zero, and those
    // in it are the caller's to write.
    const std::uint64_t capacity = (end + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (FMemory.capacity() < capacity)
      FMemory.reserve(std::max<std::uint64_t>(capacity, FMemory.capacity() * 3 / 2));
    FMemory.resize(capacity);
    std::memset(FMemory.data() + end, 0, capacity - end);
  }
  // A position past the end leaves zeros behind it.
  if (FPosition > FSize) std::memset(FMemory.data() + FSize, 0, FPosition - FSize);
  std::uint8_t* room = FMemory.data() + FPosition;
  FPosition = end;
  FSize = std::max<std::uint64_t>(FSize, end);
  return room;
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
  throw EStreamError(TErrorKind::CannotWrite, "cannot write to a read-only stream");
}

// ---------------------------------------------------------------------------------------------

TBytes ReadFileBytes(const fs::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  TBytes bytes;
  bytes.resize(stream.Size());
  stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// The atomic save

namespace {

[[noreturn]] void FailOn(const fs::path& fileName, const char* what, int error) {
  ThrowFileError(fileName, what, error, true);
}

// The file a path names once its symbolic links are followed, also when the last of them
// points to a file that does not exist yet.
fs::path FollowLinks(const fs::path& fileName) {
  fs::path path = fileName;
  for (int hops = 0;; ++hops) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    if (hops == 40) FailOn(fileName, "cannot create", ELOOP);
    std::error_code error;
    const fs::path link = fs::read_symlink(path, error);
    if (error) FailOn(fileName, "cannot create", error.value());
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
}

// The process's umask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return mode_t(mask);
  }
  return 022;
}

// Named temporary files: ".slabling-<host>-<pid>-<random>.tmp", where <host> is a hash of the
// host's name, so that a folder shared between machines is cleaned only of this machine's.
std::string HostTag() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char* c = host; *c; ++c) hash = (hash ^ std::uint8_t(*c)) * 16777619u;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08x", hash);
  return tag;
}

std::string TemporaryName(std::mt19937_64& random) {
  char name[64];
  std::snprintf(name, sizeof name, ".slabling-%s-%ld-%016llx.tmp", HostTag().c_str(),
                long(::getpid()), static_cast<unsigned long long>(random()));
  return name;
}

// Removes the named temporary files of this host's saves whose process is gone: what a save
// killed half-way left behind. Files of other users, and of processes still running, stay.
void RemoveLeftovers(int folder) {
  const int handle = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  DIR* listing = ::fdopendir(handle);
  if (!listing) {
    ::close(handle);
    return;
  }
  const std::string prefix = ".slabling-" + HostTag() + "-";
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix || name.size() < 4 ||
        name.substr(name.size() - 4) != ".tmp")
      continue;
    long pid = 0;
    if (std::sscanf(entry->d_name + prefix.size(), "%ld-", &pid) != 1 || pid <= 0) continue;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // still running, or unknown
    struct stat status {};
    if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
      continue;
    ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(listing);
}

struct THandle {
  int Value = -1;
  ~THandle() {
    if (Value >= 0) ::close(Value);
  }
};

// Refuses to save over what is not a file, saying what it is.
[[noreturn]] void RefuseNotAFile(const fs::path& fileName, mode_t mode) {
  if (S_ISDIR(mode))
    throw EStreamError(TErrorKind::IsAFolder,
                       "cannot create '" + fileName.string() + "': it is a directory",
                       {.File = fileName.string(), .SystemError = EISDIR});
  const char* what = S_ISFIFO(mode)   ? "a FIFO (a pipe)"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISCHR(mode)  ? "a character device"
                                      : "something else";
  throw EStreamError(TErrorKind::NotARegularFile,
                     "cannot write '" + fileName.string() + "': it is " + what +
                         ", not a regular file",
                     {.File = fileName.string()});
}

// Writes to the character device `fileName` names (through its links), which `seen` describes:
// opened as it is, never created, emptied or replaced. False when the name no longer leads to
// that device, for the caller to look again.
bool WriteToDevice(const fs::path& fileName, const struct stat& seen,
                   const std::function<void(TStream&)>& write) {
  // Without waiting: were it a FIFO by now, an open for writing would wait for a reader.
  THandle device;
  do {
    device.Value = ::open(fileName.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (device.Value < 0 && errno == EINTR);
  if (device.Value < 0) {
    if (errno == ENOENT || errno == ENXIO) return false;
    FailOn(fileName, "cannot open", errno);
  }
  struct stat opened {};
  if (::fstat(device.Value, &opened) != 0) FailOn(fileName, "cannot write", errno);
  if (!S_ISCHR(opened.st_mode) || opened.st_rdev != seen.st_rdev) return false;
  const int flags = ::fcntl(device.Value, F_GETFL);
  if (flags < 0 || ::fcntl(device.Value, F_SETFL, flags & ~O_NONBLOCK) != 0)
    FailOn(fileName, "cannot write", errno);
  TFileStream stream(std::exchange(device.Value, -1), fileName, TFileStream::TAccess::Sequential);
  write(stream);
  stream.Flush();
  return true;
}

// Renames the temporary file `from` over `to` unless `to` has become something other than a
// file meanwhile; a name that is free is taken only while it still is.
void RenameOverFile(int folder, const std::string& from, const std::string& to,
                    const fs::path& fileName) {
  for (int attempt = 0;; ++attempt) {
    struct stat status {};
    if (::fstatat(folder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        RefuseNotAFile(fileName, status.st_mode);
      if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0)
        FailOn(fileName, "cannot write", errno);
      return;
    }
    if (errno != ENOENT) FailOn(fileName, "cannot write", errno);
#ifdef RENAME_NOREPLACE
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST && attempt < 8) continue;  // made meanwhile: look at it again
    if (errno != EINVAL && errno != ENOSYS) FailOn(fileName, "cannot write", errno);
#else
    (void)attempt;  // a C library without the call (the web edition's): a plain rename
#endif
    // A file system without the flag.
    if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0)
      FailOn(fileName, "cannot write", errno);
    return;
  }
}

}  // namespace

void SaveFileAtomically(const fs::path& fileName, const std::function<void(TStream&)>& write,
                        TTemporaryFile temporary) {
  // What is there, links followed by the system (so that /dev/stdout leads to the terminal).
  for (int attempt = 0;; ++attempt) {
    struct stat there {};
    if (::stat(fileName.c_str(), &there) != 0 || S_ISREG(there.st_mode)) break;
    if (!S_ISCHR(there.st_mode)) RefuseNotAFile(fileName, there.st_mode);
    if (WriteToDevice(fileName, there, write)) return;
    if (attempt == 8) FailOn(fileName, "cannot write", EAGAIN);
  }

  // A link stays a link: the file written is the one it points to.
  const fs::path target = FollowLinks(fileName);
  const fs::path folderPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string targetName = target.filename().string();

  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) RefuseNotAFile(fileName, existing.st_mode);
  // The rename needs only the folder's permission: check the file's, as a write in place would.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    FailOn(fileName, "cannot write", errno);

  THandle folder;
  folder.Value = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.Value < 0) FailOn(fileName, "cannot create", errno);
  RemoveLeftovers(folder.Value);

  // The temporary file, readable by its owner only while it is written.
  std::random_device seed;
  std::mt19937_64 random((std::uint64_t(seed()) << 32) ^ seed());
  std::string named;  // the temporary file's name, once it has one
  int handle = -1;
  // An unnamed file needs the file system's O_TMPFILE, and /proc to be given a name at the end.
  if (temporary == TTemporaryFile::Unnamed && ::access("/proc/self/fd", X_OK) == 0) {
    handle = ::openat(folder.Value, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (handle < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      FailOn(fileName, "cannot create", errno);
  }
  if (handle < 0) {
    for (int attempt = 0; handle < 0; ++attempt) {
      named = TemporaryName(random);
      handle = ::openat(folder.Value, named.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (handle < 0 && (errno != EEXIST || attempt == 16))
        FailOn(fileName, "cannot create", errno);
    }
  }

  auto removeNamed = [&] {
    if (!named.empty()) ::unlinkat(folder.Value, named.c_str(), 0);
  };
  try {
    TFileStream stream(handle, fileName);
    write(stream);
    stream.Sync();
    // Complete and on the disk: now it may have the target's owner and permissions.
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
      (void)::fchown(handle, existing.st_uid, existing.st_gid);  // kept where allowed
    const mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~CurrentUmask();
    if (::fchmod(handle, mode) != 0) FailOn(fileName, "cannot write", errno);
    if (named.empty()) {
      // Give the unnamed file a name of its own, then rename it over the target.
      const std::string self = "/proc/self/fd/" + std::to_string(handle);
      for (int attempt = 0; named.empty(); ++attempt) {
        const std::string name = TemporaryName(random);
        if (::linkat(AT_FDCWD, self.c_str(), folder.Value, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
          named = name;
        else if (errno != EEXIST || attempt == 16)
          FailOn(fileName, "cannot write", errno);
      }
    }
  } catch (...) {
    removeNamed();
    throw;
  }
  try {
    RenameOverFile(folder.Value, named, targetName, fileName);
  } catch (...) {
    removeNamed();
    throw;
  }
  // The rename itself reaches the disk with the folder.
  if (::fsync(folder.Value) != 0 && errno != EINVAL) FailOn(fileName, "cannot write", errno);
}

}  // namespace slabling
