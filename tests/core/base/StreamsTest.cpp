#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include "base/UStreams.h"
#include "support/GlbBuilder.h"

namespace slabling {
namespace {

TEST(Streams, FileStreamReadsWhatItWroteAcrossItsBuffer) {
  test::TempDir dir;
  std::mt19937 random(1);
  test::Bytes data(3 * TFileStream::kBufferSize + 123);
  for (auto& b : data) b = std::uint8_t(random());
  {
    TFileStream out(dir / "f", TFileStream::TMode::Create);
    // Small writes, a large one, and a patch behind the position.
    out.Write(data.data(), 10);
    out.Write(data.data() + 10, 2 * TFileStream::kBufferSize);
    out.Write(data.data() + 10 + 2 * TFileStream::kBufferSize,
              data.size() - 10 - 2 * TFileStream::kBufferSize);
    const std::uint8_t patch[4] = {1, 2, 3, 4};
    out.SetPosition(5);
    out.Write(patch, 4);
    std::copy(patch, patch + 4, data.begin() + 5);
    EXPECT_EQ(out.Size(), data.size());
    out.Flush();
  }
  TFileStream in(dir / "f", TFileStream::TMode::Read);
  EXPECT_EQ(in.Size(), data.size());
  test::Bytes back(data.size());
  std::size_t at = 0;
  for (std::size_t step : {1ul, 7ul, 40000ul, 100ul, 200000ul}) {
    const std::size_t n = in.Read(back.data() + at, std::min(step, back.size() - at));
    at += n;
  }
  EXPECT_EQ(at, data.size());
  EXPECT_EQ(back, data);
  std::uint8_t byte;
  EXPECT_EQ(in.Read(&byte, 1), 0u);
  in.SetPosition(6);
  in.ReadBuffer(&byte, 1);
  EXPECT_EQ(byte, 2);
}

TEST(Streams, ReadBufferNamesWhatIsMissing) {
  const std::uint8_t bytes[3] = {1, 2, 3};
  TSpanStream stream(bytes);
  std::uint8_t out[8];
  try {
    stream.ReadBuffer(out, 8);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "unexpected end of stream: 8 bytes wanted, 3 left");
  }
  EXPECT_THROW(stream.Write(out, 1), EStreamError);
}

// Every refusal of a stream: an EStreamError whose kind says what went wrong, and whose
// message names the file.
TEST(Streams, RefusalsSayWhatWentWrong) {
  test::TempDir dir;
  test::WriteAll(dir / "f", test::Bytes{1, 2, 3});
  const std::string folder = dir.Path.string();
  struct Case {
    const char* Name;
    std::function<void()> Refused;
    TErrorKind Kind;
    std::string Message;
  };
  const Case cases[] = {
      {"a read past the end",
       [] {
         const std::uint8_t bytes[3] = {1, 2, 3};
         TSpanStream stream(bytes);
         std::uint8_t out[8];
         stream.ReadBuffer(out, 8);
       },
       TErrorKind::Truncated, "unexpected end of stream: 8 bytes wanted, 3 left"},
      {"a write to bytes of others",
       [] {
         TSpanStream stream({});
         stream.Write("x", 1);
       },
       TErrorKind::CannotWrite, "cannot write to a read-only stream"},
      {"a write to a file opened for reading",
       [&] {
         TFileStream stream(dir / "f", TFileStream::TMode::Read);
         stream.Write("x", 1);
       },
       TErrorKind::CannotWrite, "cannot write '" + folder + "/f': it is open for reading"},
      {"a missing file", [] { TFileStream("/nonexistent/x.glb", TFileStream::TMode::Read); },
       TErrorKind::FileNotFound, "cannot open '/nonexistent/x.glb': No such file or directory"},
      {"a folder read", [&] { TFileStream(dir.Path, TFileStream::TMode::Read); },
       TErrorKind::IsAFolder, "cannot open '" + folder + "': it is a directory"},
      {"a device read", [] { TFileStream("/dev/null", TFileStream::TMode::Read); },
       TErrorKind::NotARegularFile,
       "cannot open '/dev/null': it is not a regular file (a pipe, a device or a socket)"},
      {"a folder saved over", [&] { SaveFileAtomically(dir.Path, [](TStream&) {}); },
       TErrorKind::IsAFolder, "cannot create '" + folder + "': it is a directory"},
      {"a file created in a missing folder",
       [&] { TFileStream(dir / "missing" / "f", TFileStream::TMode::Create); },
       TErrorKind::CannotWrite,
       "cannot open '" + folder + "/missing/f': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Refused();
      ADD_FAILURE() << "not refused";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Kind(), c.Kind) << ErrorKindName(e.Kind());
      EXPECT_EQ(e.what(), c.Message);
    }
  }
}

TEST(Streams, MemoryStreamGrowsInStepsOfZeros) {
  struct Case {
    std::size_t Written;
    std::size_t Capacity;
  };
  const Case cases[] = {{0, 0},       {1, 8192},     {2130, 8192},
                        {8192, 8192}, {8193, 16384}, {20000, 24576}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    TMemoryStream stream;
    const test::Bytes data(c.Written, 0xAB);
    // Written in two pieces, so the buffer grows more than once.
    stream.Write(data.data(), c.Written / 2);
    stream.Write(data.data(), c.Written - c.Written / 2);
    EXPECT_EQ(stream.Size(), c.Written);
    ASSERT_EQ(stream.Memory().size(), c.Capacity);
    for (std::size_t i = c.Written; i < c.Capacity; ++i) ASSERT_EQ(stream.Memory()[i], 0) << i;

    // With room made for it beforehand, the same writing never moves the buffer.
    TMemoryStream reserved;
    reserved.Reserve(c.Written);
    const std::uint8_t* buffer = reserved.Memory().data();
    reserved.Write(data.data(), c.Written / 2);
    reserved.Write(data.data(), c.Written - c.Written / 2);
    EXPECT_TRUE(c.Written == 0 || reserved.Memory().data() == buffer);
    EXPECT_TRUE(std::equal(reserved.Memory().begin(), reserved.Memory().end(), stream.Memory().begin(),
                           stream.Memory().end()));
  }
}

// Bytes filled in place through Room leave the stream as Write would: the same size, position
// and buffer, zeros after the written bytes and in gaps left by a position past the end.
TEST(Streams, RoomInAMemoryStreamIsWrittenAsWriteWouldWrite) {
  struct Step {
    std::int64_t Position;  // where the step starts, or -1: where the last one ended
    std::size_t Count;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
  };
  const Case cases[] = {
      {"into an empty stream", {{-1, 5}}},
      {"within what was written", {{-1, 100}, {40, 10}}},
      {"over the end of what was written", {{-1, 100}, {90, 30}}},
      {"past the end, leaving a gap", {{-1, 100}, {9000, 3}}},
      {"across a step", {{-1, 8000}, {-1, 500}}},
      {"several steps at once", {{-1, 7}, {-1, 20000}}},
      {"nothing", {{-1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Blocks the streams may be given, dirtied first: bytes the stream leaves as they were
    // would show.
    for (const std::size_t bytes : std::array<std::size_t, 4>{8192, 16384, 24576, 32768}) {
      std::vector<std::uint8_t> dirty(bytes, 0xCD);
      asm volatile("" : : "r"(dirty.data()) : "memory");  // the bytes are written, not dropped
    }
    TMemoryStream written, filled;
    std::vector<std::uint8_t> expected;  // the bytes as they should stand
    std::uint8_t value = 1;
    for (const Step& step : c.Steps) {
      if (step.Position >= 0) {
        written.SetPosition(std::uint64_t(step.Position));
        filled.SetPosition(std::uint64_t(step.Position));
      }
      const std::size_t at = std::size_t(filled.Position());
      const test::Bytes data(step.Count, value++);
      if (!data.empty() && expected.size() < at + data.size()) expected.resize(at + data.size(), 0);
      std::copy(data.begin(), data.end(),
                expected.begin() + std::ptrdiff_t(std::min(at, expected.size())));
      written.Write(data.data(), data.size());
      std::uint8_t* room = filled.Room(data.size());
      if (!data.empty()) {
        EXPECT_EQ(room, filled.Memory().data() + at);
        std::memcpy(room, data.data(), data.size());
      }
      EXPECT_EQ(filled.Position(), written.Position());
      EXPECT_EQ(filled.Size(), expected.size());
    }
    // Then zeros up to a whole number of steps.
    expected.resize((expected.size() + TMemoryStream::kGrowStep - 1) / TMemoryStream::kGrowStep *
                        TMemoryStream::kGrowStep,
                    0);
    EXPECT_TRUE(std::equal(written.Memory().begin(), written.Memory().end(), expected.begin(),
                           expected.end()));
    EXPECT_TRUE(std::equal(filled.Memory().begin(), filled.Memory().end(), expected.begin(),
                           expected.end()));
  }
}

TEST(Streams, OpeningAMissingFileNamesItAndTheReason) {
  try {
    TFileStream stream("/nonexistent/x.glb", TFileStream::TMode::Read);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "cannot open '/nonexistent/x.glb': No such file or directory");
  }
}

TEST(Streams, AtomicSaveKeepsThePermissionsOfTheFileItReplaces) {
  test::TempDir dir;
  test::WriteAll(dir / "a.vrm", {'o', 'l', 'd'});
  std::filesystem::permissions(dir / "a.vrm", std::filesystem::perms(0640));
  SaveFileAtomically(dir / "a.vrm", [](TStream& s) { s.Write("new", 3); });
  EXPECT_EQ(std::filesystem::status(dir / "a.vrm").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(test::Text(test::ReadAll(dir / "a.vrm")), "new");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);
}

TEST(Streams, AtomicSaveWritesThroughALink) {
  test::TempDir dir;
  test::WriteAll(dir / "real.vrm", {'o', 'l', 'd'});
  std::filesystem::create_symlink("real.vrm", dir / "link.vrm");
  SaveFileAtomically(dir / "link.vrm", [](TStream& s) { s.Write("new", 3); });
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.vrm"));
  EXPECT_EQ(test::Text(test::ReadAll(dir / "real.vrm")), "new");
}

namespace fs = std::filesystem;

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `action` in a child process and gives what it wrote to its pipe, or "killed" when it
// died of a signal before it finished. With `asNobody`, a child of root first becomes the user
// nobody, so that permissions apply to it.
std::string InChild(const std::function<std::string()>& action, bool asNobody = false,
                    const std::function<void(pid_t)>& whenStarted = nullptr) {
  int pipe[2];
  EXPECT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    std::string result;
    try {
      result = action();
    } catch (const std::exception& e) {
      result = e.what();
    }
    (void)!::write(pipe[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  if (whenStarted) whenStarted(child);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? "killed" : result;
}

class AtomicSave : public testing::TestWithParam<TTemporaryFile> {
 protected:
  void Save(const fs::path& file, const std::function<void(TStream&)>& write) {
    SaveFileAtomically(file, write, GetParam());
  }
  test::TempDir FDir;
};

// While the new content is written, nobody but its owner can open it: it has no name at all,
// or a name whose file only the owner may read. It gets its permissions once it is complete.
TEST_P(AtomicSave, WhileWrittenNobodyElseCanReadIt) {
  test::WriteAll(FDir / "a.vrm", {'o', 'l', 'd'});
  fs::permissions(FDir / "a.vrm", fs::perms(0640));
  Save(FDir / "a.vrm", [&](TStream& stream) {
    struct stat status {};
    ASSERT_EQ(::fstat(dynamic_cast<TFileStream&>(stream).Handle(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u);
    for (const std::string& name : Listing(FDir.Path)) {
      if (name == "a.vrm") continue;
      EXPECT_EQ(GetParam(), TTemporaryFile::Named) << name;
      EXPECT_EQ(fs::status(FDir / name).permissions(), fs::perms(0600)) << name;
    }
    stream.Write("new", 3);
  });
  EXPECT_EQ(fs::status(FDir / "a.vrm").permissions(), fs::perms(0640));
  EXPECT_EQ(test::Text(test::ReadAll(FDir / "a.vrm")), "new");
  EXPECT_EQ(Listing(FDir.Path), std::vector<std::string>{"a.vrm"});

  // A new file gets 0666 less the umask.
  const mode_t previous = ::umask(027);
  Save(FDir / "b.vrm", [](TStream& stream) { stream.Write("b", 1); });
  ::umask(previous);
  EXPECT_EQ(fs::status(FDir / "b.vrm").permissions(), fs::perms(0640));
}

// A save killed in the middle leaves the old file as it was and nothing that lasts: an unnamed
// temporary file vanishes with the process, a named one is removed by the next save.
TEST_P(AtomicSave, KilledHalfWayLeavesNothingThatLasts) {
  test::WriteAll(FDir / "a.vrm", {'o', 'l', 'd'});
  for (int round = 0; round < 3; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string result = InChild(
        [&] {
          Save(FDir / "a.vrm", [&](TStream& stream) {
            const std::vector<std::uint8_t> block(1 << 20, 7);
            stream.Write(block.data(), block.size());
            dynamic_cast<TFileStream&>(stream).Flush();
            (void)!::write(ready[1], "r", 1);
            ::pause();  // killed here
          });
          return std::string("finished");
        },
        false,
        [&](pid_t child) {
          char byte = 0;
          EXPECT_EQ(::read(ready[0], &byte, 1), 1);
          ::kill(child, SIGKILL);
        });
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(result, "killed");
    EXPECT_EQ(test::Text(test::ReadAll(FDir / "a.vrm")), "old");
  }
  // Each killed save's named file was removed by the next save; the last one is still there.
  const std::size_t leftovers = Listing(FDir.Path).size() - 1;
  EXPECT_EQ(leftovers, GetParam() == TTemporaryFile::Named ? 1u : 0u);

  // A temporary file of a process still running, and files of other names, stay.
  const std::string running = ".slabling-00000000-" + std::to_string(::getpid()) + "-1.tmp";
  test::WriteAll(FDir / running, {1});
  test::WriteAll(FDir / ".slabling-notes.tmp", {1});
  Save(FDir / "a.vrm", [](TStream& stream) { stream.Write("new", 3); });
  std::vector<std::string> expected = {".slabling-notes.tmp", "a.vrm", running};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(FDir.Path), expected);
  EXPECT_EQ(test::Text(test::ReadAll(FDir / "a.vrm")), "new");
}

// The temporary file's name does not grow with the target's: a name of 255 bytes saves.
TEST_P(AtomicSave, NamesOfAnyLengthSave) {
  for (std::size_t length : {1u, 238u, 255u}) {
    SCOPED_TRACE(length);
    const fs::path file = FDir / std::string(length, 'n');
    Save(file, [](TStream& stream) { stream.Write("a", 1); });
    Save(file, [](TStream& stream) { stream.Write("b", 1); });
    EXPECT_EQ(test::Text(test::ReadAll(file)), "b");
  }
  EXPECT_EQ(Listing(FDir.Path).size(), 3u);
}

// A write that fails (here: past the file size limit, as on a full disk) names the user's
// file, leaves it as it was and removes the temporary file.
TEST_P(AtomicSave, AFailedWriteNamesTheUsersFile) {
  test::WriteAll(FDir / "a.vrm", {'o', 'l', 'd'});
  const std::string message = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Save(FDir / "a.vrm", [](TStream& stream) {
      const std::vector<std::uint8_t> block(1 << 20, 7);
      stream.Write(block.data(), block.size());
    });
    return std::string("saved");
  });
  EXPECT_EQ(message, "cannot write '" + (FDir / "a.vrm").string() + "': File too large");
  EXPECT_EQ(test::Text(test::ReadAll(FDir / "a.vrm")), "old");
  EXPECT_EQ(Listing(FDir.Path), std::vector<std::string>{"a.vrm"});
}

// A file the user may not write is refused, as a write in place would refuse it, although the
// folder would allow the rename. (Root may write any file: the check runs as nobody.)
TEST_P(AtomicSave, AFileTheUserMayNotWriteIsRefused) {
  fs::permissions(FDir.Path, fs::perms(0777));
  test::WriteAll(FDir / "a.vrm", {'o', 'l', 'd'});
  fs::permissions(FDir / "a.vrm", fs::perms(0444));
  const std::string message = InChild(
      [&] {
        Save(FDir / "a.vrm", [](TStream& stream) { stream.Write("new", 3); });
        return std::string("saved");
      },
      true);
  EXPECT_EQ(message, "cannot write '" + (FDir / "a.vrm").string() + "': Permission denied");
  EXPECT_EQ(test::Text(test::ReadAll(FDir / "a.vrm")), "old");
  EXPECT_EQ(Listing(FDir.Path), std::vector<std::string>{"a.vrm"});
}

// The owner and group of a replaced file stay where the system allows (root may give them).
TEST_P(AtomicSave, TheOwnerOfAReplacedFileStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  test::WriteAll(FDir / "a.vrm", {'o', 'l', 'd'});
  ASSERT_EQ(::chown((FDir / "a.vrm").c_str(), 65534, 65534), 0);
  fs::permissions(FDir / "a.vrm", fs::perms(04755));
  Save(FDir / "a.vrm", [](TStream& stream) { stream.Write("new", 3); });
  struct stat status {};
  ASSERT_EQ(::stat((FDir / "a.vrm").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 04755u);  // set after the owner, so the set-user bit stays
}

// Links are written through, also a chain whose last file does not exist yet; a loop fails.
TEST_P(AtomicSave, LinksAreWrittenThrough) {
  fs::create_directory(FDir / "sub");
  fs::create_symlink("second.vrm", FDir / "first.vrm");
  fs::create_symlink("sub/real.vrm", FDir / "second.vrm");
  Save(FDir / "first.vrm", [](TStream& stream) { stream.Write("new", 3); });
  EXPECT_TRUE(fs::is_symlink(FDir / "first.vrm"));
  EXPECT_TRUE(fs::is_symlink(FDir / "second.vrm"));
  EXPECT_EQ(test::Text(test::ReadAll(FDir / "sub" / "real.vrm")), "new");
  Save(FDir / "first.vrm", [](TStream& stream) { stream.Write("again", 5); });
  EXPECT_EQ(test::Text(test::ReadAll(FDir / "sub" / "real.vrm")), "again");

  fs::create_symlink("loop-b", FDir / "loop-a");
  fs::create_symlink("loop-a", FDir / "loop-b");
  try {
    Save(FDir / "loop-a", [](TStream& stream) { stream.Write("x", 1); });
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot create '" + (FDir / "loop-a").string() +
                                         "': Too many levels of symbolic links");
  }
  // A hard link is not kept: the name saved gets the new file, the other keeps the old one.
  test::WriteAll(FDir / "h1.vrm", {'o', 'l', 'd'});
  fs::create_hard_link(FDir / "h1.vrm", FDir / "h2.vrm");
  Save(FDir / "h1.vrm", [](TStream& stream) { stream.Write("new", 3); });
  EXPECT_EQ(test::Text(test::ReadAll(FDir / "h1.vrm")), "new");
  EXPECT_EQ(test::Text(test::ReadAll(FDir / "h2.vrm")), "old");
}

// What a save finds where it writes: what is not a file is refused and left as it was, a
// character device is written as it is, a link is followed to what it points to.
TEST_P(AtomicSave, WhatIsNoFileIsRefusedAndADeviceIsWrittenAsItIs) {
  ASSERT_EQ(::mkfifo((FDir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("fifo", FDir / "to-fifo");
  fs::create_directory(FDir / "folder");
  fs::create_symlink("folder", FDir / "to-folder");
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketName = (FDir / "socket").string();
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketName.c_str());
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("/dev/null", FDir / "to-null");
  fs::create_symlink("/dev/full", FDir / "to-full");
  const std::string dir = FDir.Path.string();
  const auto notAFile = [](const std::string& name, const std::string& what) {
    return "cannot write '" + name + "': it is " + what + ", not a regular file";
  };
  struct Case {
    std::string Name;
    std::optional<TErrorKind> Kind;  // none: saved
    std::string Message;
    int SystemError = 0;
  };
  const Case cases[] = {
      {dir + "/fifo", TErrorKind::NotARegularFile, notAFile(dir + "/fifo", "a FIFO (a pipe)")},
      {dir + "/to-fifo", TErrorKind::NotARegularFile,
       notAFile(dir + "/to-fifo", "a FIFO (a pipe)")},
      {socketName, TErrorKind::NotARegularFile, notAFile(socketName, "a socket")},
      {dir + "/to-folder", TErrorKind::IsAFolder,
       "cannot create '" + dir + "/to-folder': it is a directory", EISDIR},
      {"/dev/null", std::nullopt, ""},
      {dir + "/to-null", std::nullopt, ""},
      {"/dev/full", TErrorKind::CannotWrite, "cannot write '/dev/full': No space left on device",
       ENOSPC},
      {dir + "/to-full", TErrorKind::CannotWrite,
       "cannot write '" + dir + "/to-full': No space left on device", ENOSPC},
  };
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    bool called = false;
    try {
      Save(c.Name, [&](TStream& stream) {
        called = true;
        const std::vector<std::uint8_t> block(100000, 7);
        stream.Write(block.data(), block.size());
      });
      EXPECT_FALSE(c.Kind) << "saved";
    } catch (const EStreamError& e) {
      ASSERT_TRUE(c.Kind) << e.what();
      EXPECT_EQ(e.Kind(), *c.Kind) << ErrorKindName(e.Kind());
      EXPECT_EQ(e.what(), c.Message);
      EXPECT_EQ(e.Facts().File, c.Name);
      EXPECT_EQ(e.SystemError(), c.SystemError);
    }
    // Only a device is written; what is refused is refused before anything is written.
    EXPECT_EQ(called, !c.Kind || *c.Kind == TErrorKind::CannotWrite);
  }
  EXPECT_TRUE(fs::is_fifo(FDir / "fifo"));
  EXPECT_TRUE(fs::is_socket(FDir / "socket"));
  EXPECT_TRUE(fs::is_empty(FDir / "folder"));
  struct stat after {};
  ASSERT_EQ(::stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, null.st_rdev);
  EXPECT_EQ(Listing(FDir.Path),
            (std::vector<std::string>{"fifo", "folder", "socket", "to-fifo", "to-folder",
                                      "to-full", "to-null"}));
  ::close(socket);
}

// A stream written from start to end only (a pipe, a device) refuses a write behind the end.
TEST(Streams, ASequentialStreamRefusesToGoBack) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  {
    TFileStream stream(pipe[1], "pipe", TFileStream::TAccess::Sequential);
    stream.Write("abc", 3);
    stream.Flush();
    stream.SetPosition(1);
    stream.Write("x", 1);
    try {
      stream.Flush();
      ADD_FAILURE() << "written";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Kind(), TErrorKind::CannotWrite);
      EXPECT_STREQ(e.what(), "cannot write 'pipe': it is written from start to end only");
    }
  }
  char read[8] = {};
  EXPECT_EQ(::read(pipe[0], read, sizeof read), 3);
  EXPECT_STREQ(read, "abc");
  ::close(pipe[0]);
}

INSTANTIATE_TEST_SUITE_P(Temporary, AtomicSave,
                         testing::Values(TTemporaryFile::Unnamed, TTemporaryFile::Named),
                         [](const auto& info) {
                           return info.param == TTemporaryFile::Unnamed ? "Unnamed" : "Named";
                         });

}  // namespace
}  // namespace slabling
