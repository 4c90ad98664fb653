/*
 * Runs the slabling-cli program as a user would, through a shell, and judges it by its exit
 * status, its two output streams and the files it leaves. Cli starts the command and hands back a
 * CliRun; the tests build their input files in a temporary directory, run one or more commands on
 * them, and read the results back with the library's own classes or as raw bytes. Exit status 0
 * means done, also when a warning was printed, 1 a failure with a file or a stream, and 2 a
 * command line that cannot be carried out. Failing runs are also checked for what they must not
 * do: create the output, or alter a file already there. Inputs are generated, or copied from the
 * test data before a command writes to them, so the committed samples stay as they are.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/UExport.h"
#include "gltf/UGltf.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPictureFit.h"
#include "picture/UPngImage.h"
#include "support/Faces.h"
#include "support/GlbBuilder.h"
#include "vrm/UVrm.h"
#include "vrm/UVrm1.h"

namespace slabling {
namespace {

using test::Bytes;

// What one run of the command left behind. Status is the exit code, or -1 when the shell itself
// did not exit normally. A command killed by a signal under a shell that lives on shows as a
// status above 128, so neither case can pass for the 0, 1 or 2 the tests expect.
struct CliRun {
  int Status;
  std::string Out;
  std::string Err;
};

// Runs slabling-cli with `arguments`, behind `wrapper` (a command such as strace) and after
// `shell` (shell commands such as a ulimit).
CliRun Cli(const std::string& arguments, const std::string& wrapper = "",
           const std::string& shell = "") {
  // Each run has a directory of its own for the two captured streams, apart from the directory of
  // the calling test. A test can therefore count or compare the files in its own directory without
  // meeting "out" and "err" there.
  test::TempDir dir;
  // `shell` is put in front as it is and must end with its own separator, as "ulimit -v 1000000;"
  // does. A limit set so holds for the shell and what it starts, and not for the test program.
  // Redirections come last, so what a wrapper prints on its standard error would land in Err as
  // well.
  const std::string command = shell + wrapper + " " + std::string(SLABLING_CLI) + " " + arguments +
                              " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
  // std::system waits for the command and returns a wait status, not an exit code: the macros of
  // sys/wait.h take the code out. Both streams are read into strings here, while the directory
  // that holds them still exists.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::Text(test::ReadAll(dir / "out")),
          test::Text(test::ReadAll(dir / "err"))};
}

// Single quotes keep blanks and shell characters in a path from being read by the shell. The path
// must hold no single quote itself, for that would end the quoting.
std::string Quote(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// A VRM 1.0 file from the test data, with pictures at textures 0, 1 and 2 and none at 7; the
// texture tests rely on both. Tests that write to a model in place copy this one first.
const std::filesystem::path kSample = std::filesystem::path(SLABLING_TEST_DATA) / "vrm-samples" /
                                      "VRMC_materials_mtoon_UV_Animation_Test.vrm";

// The three numbers depend on each other: a GLB has a header of 12 bytes and 8 bytes before the
// content of each chunk, so 12 + 8 + 7448 + 8 + 12680 = 20156, the whole file. They belong to this
// one sample and change only if the sample does.
TEST(Cli, InfoSummarisesAGlb) {
  const auto file = std::filesystem::path(SLABLING_TEST_DATA) / "vrm-samples" /
                    "VRMC_vrm_expressions_isBinary_Overridden.vrm";
  const CliRun run = Cli("info " + Quote(file));
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("\"fileSize\": 20156"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("\"jsonChunkLength\": 7448"), std::string::npos);
  EXPECT_NE(run.Out.find("\"binChunkLength\": 12680"), std::string::npos);
  EXPECT_NE(run.Out.find("\"accessors\": "), std::string::npos);
  EXPECT_TRUE(run.Err.empty());
}

// The result of the first repack is compared with that of a second one, not with the sample:
// another program may have laid out the sample's bytes differently, but a file this program wrote
// must come out of it byte for byte the same.
TEST(Cli, RepackWritesAFileThatLoadsTheSame) {
  test::TempDir dir;
  const auto file = std::filesystem::path(SLABLING_TEST_DATA) / "vrm-samples" /
                    "VRMC_materials_mtoon_UV_Animation_Test.vrm";
  ASSERT_EQ(Cli("repack " + Quote(file) + " " + Quote(dir / "a.vrm")).Status, 0);
  ASSERT_EQ(Cli("repack " + Quote(dir / "a.vrm") + " " + Quote(dir / "b.vrm")).Status, 0);
  EXPECT_EQ(test::ReadAll(dir / "a.vrm"), test::ReadAll(dir / "b.vrm"));
}

// The whole of standard error is compared, so a second line, a missing file name or a changed
// wording fails the test. Standard output must stay empty, so that a script reading it does not
// take part of an answer for a whole one.
TEST(Cli, FailuresAreOneLineNamingTheFile) {
  test::TempDir dir;
  test::GlbBuilder builder;
  builder.Version = 1;
  test::WriteAll(dir / "v1.glb", builder.Build());
  test::WriteAll(dir / "empty.glb", {});
  struct Case {
    std::string Arguments;
    int Status;
    std::string Err;
  };
  // The empty file has no first bytes to show, hence the empty parentheses after "Invalid magic".
  // For the missing file the name comes twice: once as the prefix all failures have, once in the
  // system's own error.
  const Case cases[] = {
      {"info " + Quote(dir / "v1.glb"), 1,
       "slabling-cli: " + (dir / "v1.glb").string() + ": Invalid version (1)\n"},
      {"info " + Quote(dir / "empty.glb"), 1,
       "slabling-cli: " + (dir / "empty.glb").string() + ": Invalid magic ()\n"},
      {"info " + Quote(dir / "missing.glb"), 1,
       "slabling-cli: " + (dir / "missing.glb").string() + ": cannot open '" +
           (dir / "missing.glb").string() + "': No such file or directory\n"},
      {"repack " + Quote(dir / "v1.glb") + " " + Quote(dir / "out.glb"), 1,
       "slabling-cli: " + (dir / "v1.glb").string() + ": Invalid version (1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const CliRun run = Cli(c.Arguments);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_TRUE(run.Out.empty());
  }
  // The failed repack had read its input and found it bad before any output was made, so there
  // must be no out.glb, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.glb"));
}

// A fault of the document found while saving names the file the document came from, and the
// entry; a failure to write names the file written.
TEST(Cli, SaveErrorsNameTheFileAtFault) {
  test::TempDir dir;
  test::GlbBuilder builder;
  // The second view's byteOffset is a string where a number belongs. Views are counted from 0, so
  // the message speaks of "Buffer view 1". The fault is put in a view and not in the container,
  // whose own errors would come up at loading.
  builder.Json = R"({"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":2},)"
                 R"({"buffer":0,"byteOffset":"two","byteLength":2}]})";
  builder.Bin = {1, 2, 3, 4};
  test::WriteAll(dir / "in.glb", builder.Build());
  CliRun run = Cli("repack " + Quote(dir / "in.glb") + " " + Quote(dir / "out.glb"));
  EXPECT_EQ(run.Status, 1);
  // The message names in.glb although the command was writing out.glb when it met the fault: the
  // user has to mend the input.
  EXPECT_EQ(run.Err, "slabling-cli: " + (dir / "in.glb").string() +
                         ": Buffer view 1: JSON value \"byteOffset\" does not convert to the kind "
                         "wanted\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.glb"));
  // The directory "missing" does not exist, so the output cannot be created, and now the output is
  // the file named. Only the start of the message is compared, which rfind with position 0 does:
  // it finds the text at the very beginning or not at all.
  run = Cli("repack " + Quote(kSample) + " " + Quote(dir / "missing" / "out.glb"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err.rfind("slabling-cli: " + (dir / "missing" / "out.glb").string() + ": ", 0), 0u)
      << run.Err;
}

// The saved file reaches the disk before it replaces the old one, and the rename after it.
TEST(Cli, SavesAreSyncedBeforeAndAfterTheRename) {
  // The trace goes to a file of its own by -o, so strace's lines do not mix with the standard
  // error of the command. With -f, calls made by other threads or child processes are listed too.
  test::TempDir dir;
  const std::string trace = (dir / "trace").string();
  const CliRun run = Cli("repack " + Quote(kSample) + " " + Quote(dir / "out.vrm"),
                         // (LeakSanitizer, in the sanitizer build, cannot run under ptrace)
                         "ASAN_OPTIONS=detect_leaks=0 strace -f -qq "
                         "-e trace=fsync,renameat,renameat2,rename -o " +
                             trace);
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> calls;
  // Only the names of the calls are kept, in the order they were made. Arguments and results are
  // dropped, as descriptor numbers and temporary names may differ from run to run.
  std::istringstream lines(test::Text(test::ReadAll(trace)));
  for (std::string line; std::getline(lines, line);) {
    // "PID  call(arguments) = result": the pid is padded with a varying number of blanks.
    std::istringstream fields(line);
    std::string pid, call;
    fields >> pid >> call;
    // Cuts the field at its parenthesis: "fsync(3)" becomes "fsync". The field ends at the first
    // blank, which is enough because the name comes before it.
    call = call.substr(0, call.find('('));
    // A new file's name is taken with renameat2 (RENAME_NOREPLACE) where the system has it.
    calls.push_back(call == "renameat2" ? "renameat" : call);
  }
  // Without the first fsync a crash could leave the new name on a file whose data never reached
  // the disk; without the last one the rename itself could be lost. A fourth call, or a plain
  // "rename", which is traced but not translated, fails the comparison as well.
  EXPECT_EQ(calls, (std::vector<std::string>{"fsync", "renameat", "fsync"}))
      << test::Text(test::ReadAll(trace));
}

// Picture files larger than 1 GiB are refused before they are read: here a sparse 4 GiB file,
// with the address space of the command limited to 1 GB (except under AddressSanitizer, whose
// shadow memory needs more address space than that).
TEST(Cli, OversizedPictureFilesAreRefusedUnread) {
  test::TempDir dir;
  std::filesystem::copy_file(kSample, dir / "a.vrm");
  { std::ofstream(dir / "huge.png"); }
  // The cast comes before the shift because 4 << 30 does not fit in an int. The result is
  // 4294967296, the number in the expected message. Growing the file this way writes no data, so
  // it takes hardly any room on the disk.
  std::filesystem::resize_file(dir / "huge.png", std::uintmax_t(4) << 30);
  const std::string expected = "slabling-cli: " + (dir / "huge.png").string() +
                               ": The picture file is 4294967296 bytes, more than 1073741824\n";
  // The three ways a picture enters the program here, as a replacement, a thumbnail or a panel,
  // must all give the same message, so the limit cannot hold for one command and be forgotten in
  // another.
  for (const std::string& command :
       {"texture " + Quote(dir / "a.vrm") + " 0 --replace " + Quote(dir / "huge.png"),
        "thumbnail " + Quote(dir / "a.vrm") + " " + Quote(dir / "huge.png"),
        "export " + Quote(dir / "huge.png") + " - -o " + Quote(dir / "x.vrm")}) {
    SCOPED_TRACE(command);
#ifdef __SANITIZE_ADDRESS__
    const CliRun run = Cli(command);
#else
    // ulimit -v counts in units of 1024 bytes: 1000000 of them are 1024000000 bytes, about a
    // quarter of the file. A command that tried to hold the file in memory would fail for want of
    // memory and give another message than the expected one.
    const CliRun run = Cli(command, "", "ulimit -v 1000000;");
#endif
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, expected);
  }
}

// Only regular files are read: a pipe named as a picture or a model is refused at once, not
// waited on. A picture file whose start is no valid header is refused before the rest is read.
TEST(Cli, OnlyRegularFilesAreReadAndAPictureIsJudgedByItsHeaderFirst) {
  test::TempDir dir;
  // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here. A
  // command that opened it in the ordinary way would hang and the test with it, so coming back at
  // all is part of what is tested.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.vrm").c_str(), 0600), 0);
  const CliRun picture = Cli("export " + Quote(dir / "pipe.png") + " - -o " + Quote(dir / "a.vrm"));
  EXPECT_EQ(picture.Status, 1);
  EXPECT_NE(picture.Err.find("not a regular file"), std::string::npos) << picture.Err;
  const CliRun model = Cli("info " + Quote(dir / "pipe.vrm"));
  EXPECT_EQ(model.Status, 1);
  EXPECT_NE(model.Err.find("it is not a regular file"), std::string::npos) << model.Err;
  // The thumbnail of an export is a third way in for a picture file, and it must be checked like
  // the panels' pictures.
  const CliRun thumbnail = Cli("export - - -o " + Quote(dir / "a.vrm") + " --thumbnail " + Quote(dir / "pipe.png"));
  EXPECT_EQ(thumbnail.Status, 1);
  EXPECT_NE(thumbnail.Err.find("not a regular file"), std::string::npos) << thumbnail.Err;

  // A gibibyte that holds only the PNG signature: refused for its header, little memory taken.
  {
    // The stream is closed at the end of this block, before the file is resized, so the eight
    // bytes are in the file by then. Binary mode keeps the line ends within the signature as they
    // are.
    std::ofstream sparse(dir / "sparse.png", std::ios::binary);
    sparse << "\x89PNG\r\n\x1a\n";
  }
  // Exactly 1073741824 bytes, the largest size the limit lets through, since only more than that
  // is refused. The command therefore gets as far as the header, and the header must be what it
  // refuses.
  std::filesystem::resize_file(dir / "sparse.png", std::uint64_t(1) << 30);
#ifdef __SANITIZE_ADDRESS__
  const std::string limit;
#else
  // 300000 units of 1024 bytes are about 307 MB, less than a third of the file: reading the rest
  // before judging the header would run out of address space and not give the message expected
  // below.
  const std::string limit = "ulimit -v 300000;";
#endif
  const CliRun sparse = Cli("export " + Quote(dir / "sparse.png") + " - -o " + Quote(dir / "b.vrm"), "", limit);
  EXPECT_EQ(sparse.Status, 1);
  EXPECT_EQ(sparse.Err, "slabling-cli: " + (dir / "sparse.png").string() +
                            ": Invalid PNG file (its header, IHDR, is missing)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.vrm"));
}

// `info` of a file of a million image entries, or a million human bones, stays within a
// gigabyte: its summary is written as it is made.
TEST(Cli, InfoOfAMillionEntriesStaysWithinAGigabyte) {
  test::TempDir dir;
  // One small real picture is the whole BIN chunk, and all the million image entries name the same
  // view of it. The size of the file then comes from its JSON, which is the part the test puts
  // under strain.
  const Bytes picture = test::ReadAll(std::string(SLABLING_TEST_DATA) + "/png/adwaita-rgba8.png");
  const std::size_t count = 1000000;
  std::string images = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" +
                       std::to_string(picture.size()) + R"(}],"bufferViews":[{"buffer":0,"byteLength":)" +
                       std::to_string(picture.size()) + R"(}],"images":[)";
  std::string bones = R"({"asset":{"version":"2.0"},"nodes":[{"name":"n"}],"extensionsUsed":["VRM"],)"
                      R"("extensions":{"VRM":{"meta":{},"humanoid":{"humanBones":[)";
  // The comma goes before each entry but the first, since JSON allows none after the last. The
  // documents are put together as text, so this process does not build a million JSON values just
  // to write them out.
  for (std::size_t i = 0; i < count; ++i) {
    images += (i ? "," : "") + std::string(R"({"bufferView":0,"mimeType":"image/png"})");
    bones += (i ? "," : "") + std::string(R"({"bone":"hips","node":0})");
  }
  images += "]}";
  bones += "]}}}}";
  test::GlbBuilder builder;
  builder.Json = images;
  builder.Bin = picture;
  test::WriteAll(dir / "images.glb", builder.Build());
  builder.Json = bones;
  // The bones need no data, so the BIN content left over from the picture is taken out before the
  // second file is built with the same builder.
  builder.Bin.clear();
  test::WriteAll(dir / "bones.glb", builder.Build());
#ifdef __SANITIZE_ADDRESS__
  const std::string limit;
#else
  // The limit is set only for the command. It bounds address space, not the memory in use, which
  // is why it is left out under AddressSanitizer.
  const std::string limit = "ulimit -v 1000000;";
#endif
  const CliRun imageInfo = Cli("info " + Quote(dir / "images.glb"), "", limit);
  ASSERT_EQ(imageInfo.Status, 0) << imageInfo.Err;
  std::size_t entries = 0;
  // Counts the entries by finding each one's text in the output. The ++at after a match steps past
  // its first character; without it find would return the same place for ever.
  for (std::size_t at = 0; (at = imageInfo.Out.find(R"("pixelFormat": "PNG RGBA 8-bit")", at)) != std::string::npos; ++at)
    ++entries;
  EXPECT_EQ(entries, count);
  const CliRun boneInfo = Cli("info " + Quote(dir / "bones.glb"), "", limit);
  ASSERT_EQ(boneInfo.Status, 0) << boneInfo.Err;
  // All the entries name the same bone, "hips", and still each counts: the number is that of the
  // entries in the list, not of different bones.
  EXPECT_NE(boneInfo.Out.find(R"("humanBoneCount": 1000000)"), std::string::npos);
}

// A file whose views name bytes outside its BIN chunk loads, but is never written again.
TEST(Cli, RepackRefusesDataOutsideTheBinChunk) {
  test::TempDir dir;
  test::GlbBuilder builder;
  // View 0 is in buffer 0, the BIN chunk, and view 1 is in a second buffer kept in a file beside
  // the GLB. A GLB carries only one BIN chunk, so saving could not take view 1's bytes along.
  builder.Json =
      R"({"buffers":[{"byteLength":4},{"byteLength":8,"uri":"more.bin"}],"bufferViews":[)"
      R"({"buffer":0,"byteOffset":0,"byteLength":4},{"buffer":1,"byteOffset":0,"byteLength":8}]})";
  builder.Bin = {1, 2, 3, 4};
  test::WriteAll(dir / "two.glb", builder.Build());
  // Reading is allowed, since no image here makes info look into the view outside the chunk.
  EXPECT_EQ(Cli("info " + Quote(dir / "two.glb")).Status, 0);
  const CliRun run = Cli("repack " + Quote(dir / "two.glb") + " " + Quote(dir / "out.glb"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find(": Cannot save: buffer view 1 names buffer 1, whose bytes are not in "
                         "the GLB's BIN chunk and would be lost\n"),
            std::string::npos)
      << run.Err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.glb"));
  // Repacking the file onto itself is the dangerous case, where a save that went ahead would
  // destroy the only copy. Build gives the same bytes again for the same fields, so it serves as
  // the copy to compare with.
  EXPECT_EQ(Cli("repack " + Quote(dir / "two.glb") + " " + Quote(dir / "two.glb")).Status, 1);
  EXPECT_EQ(test::ReadAll(dir / "two.glb"), builder.Build());
}

// Writes `to`: the GLB file `from` with its document changed by `change` and its BIN chunk as
// it was (the container would refuse to save some of these documents itself).
void RewriteDocument(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::function<void(TJSONObject&)>& change) {
  // Takes the GLB apart by hand. The JSON chunk must come first and the BIN chunk directly after
  // it, as in the files this program writes; the offsets below rest on that order, and no check is
  // made of it here.
  const Bytes file = test::ReadAll(from);
  // The file begins with a header of 12 bytes, then come the JSON chunk's length at 12, its type
  // at 16 and its text at 20.
  const std::uint32_t jsonLength = test::ReadUInt32(file, 12);
  std::unique_ptr<TJSONValue> json =
      ParseJSONValue(std::string_view(reinterpret_cast<const char*>(file.data()) + 20, jsonLength));
  change(*json->AsObject());
  // Where the BIN chunk's own length stands. With a JSON length of 7448 this is 20 + 7448 = 7468,
  // and the data begins 8 bytes on, at 7476, after the chunk's length and type.
  const std::size_t bin = 20 + std::size_t(jsonLength);
  test::GlbBuilder builder;
  builder.Json = json->ToString();
  builder.Bin.assign(file.begin() + std::ptrdiff_t(bin + 8),
                     file.begin() + std::ptrdiff_t(bin + 8 + test::ReadUInt32(file, bin)));
  test::WriteAll(to, builder.Build());
}

// The load cuts every buffer view out of the BIN chunk, whatever buffer it names; a picture
// whose view is of another buffer, or of a buffer 0 that is a file of its own, is refused by
// the commands that read it rather than read from the BIN chunk's bytes.
TEST(Cli, PicturesOutsideTheBinChunkAreRefused) {
  test::TempDir dir;
  TPngImage front(TPngColorType::RGB, 8, 16, 16);
  front.FillColor(250, 0, 0);
  front.SaveToFile(dir / "front.png");
  // The export with a thumbnail gives a model with more than one picture, so the test can spoil
  // the place of one and see that another is still read.
  ASSERT_EQ(Cli("export " + Quote(dir / "front.png") + " - -o " + Quote(dir / "a.vrm") +
                " --thumbnail auto")
                .Status,
            0);
  TGlb avatar;
  avatar.LoadFromFile(dir / "a.vrm");
  // The four numbers start at -1, which is no valid index, so a lookup that left one of them unset
  // would not pass for entry 0.
  std::int32_t sampler = -1, image = -1, view = -1, thumbnail = -1;
  std::string name, mimeType;
  // The front's image is the first one, and the thumbnail has one of its own.
  ASSERT_TRUE(avatar.TryGetTexture(0, sampler, image));
  ASSERT_EQ(image, 0);
  ASSERT_TRUE(avatar.TryGetImage(image, name, mimeType, view));
  ASSERT_TRUE(avatar.TryGetTexture(
      avatar.Json().GetValue<std::int32_t>("extensions.VRM.meta.texture"), sampler, thumbnail));
  // If the thumbnail shared the front's image, changing the front's view would spoil the thumbnail
  // too, and the case further down that still extracts it would mean nothing.
  ASSERT_NE(thumbnail, image);
  // The front picture's view names buffer 1; every picture's buffer is a file.
  RewriteDocument(dir / "a.vrm", dir / "other.vrm", [&](TJSONObject& json) {
    // The view keeps its offset and length and only its buffer changes. Those same bytes still
    // exist in the BIN chunk, so a reader that ignored the buffer number would decode the right
    // picture here and not notice. The added buffer makes number 1 a valid entry.
    SetValue(json.FindValue("bufferViews")->AsArray()->Items(std::size_t(view)), "buffer", 1);
    json.FindValue("buffers")->AsArray()->Add(
        ParseJSONValue(R"({"byteLength":100000,"uri":"more.bin"})"));
  });
  RewriteDocument(dir / "a.vrm", dir / "file.vrm", [&](TJSONObject& json) {
    // A buffer 0 with a "uri" is a file of its own, so now no picture of this model lies in the
    // BIN chunk, the thumbnail included.
    AddValue(json.FindValue("buffers")->AsArray()->Items(0), "uri", std::string_view("a.bin"));
  });
  const std::string other = (dir / "other.vrm").string(), file = (dir / "file.vrm").string();
  const std::string outside = ": Cannot read image 0: buffer view " + std::to_string(view) +
                              " names buffer 1, whose bytes are not in the GLB's BIN chunk\n";
  // The index differs by command: most of them meet image 0 first, while the extraction goes
  // straight to the thumbnail's image.
  const auto inFile = [](std::int32_t index) {
    return ": Cannot read image " + std::to_string(index) +
           ": buffer 0 is the file \"a.bin\", not the GLB's BIN chunk\n";
  };
  struct Case {
    std::string Command;
    int Status;
    std::string Err;
  };
  const std::string out = " " + Quote(dir / "out.png");
  const Case cases[] = {
      {"texture '" + other + "' 0" + out, 1, "slabling-cli: " + other + outside},
      {"render '" + other + "' --size 32 -o" + out, 1, "slabling-cli: " + other + outside},
      {"check '" + other + "'", 1, "slabling-cli: " + other + outside},
      {"info '" + other + "'", 1, "slabling-cli: " + other + outside},
      // The other pictures are in the BIN chunk.
      {"thumbnail '" + other + "' --extract" + out, 0, ""},
      {"texture '" + file + "' 0" + out, 1, "slabling-cli: " + file + inFile(0)},
      {"render '" + file + "' --size 32 -o" + out, 1, "slabling-cli: " + file + inFile(0)},
      {"check '" + file + "'", 1, "slabling-cli: " + file + inFile(0)},
      {"info '" + file + "'", 1, "slabling-cli: " + file + inFile(0)},
      {"thumbnail '" + file + "' --extract" + out, 1, "slabling-cli: " + file + inFile(thumbnail)},
  };
  // out.png is removed before each run because one of the cases does write it. What is found
  // afterwards is then the work of this run alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    std::filesystem::remove(dir / "out.png");
    const CliRun run = Cli(c.Command);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Err, c.Err);
    if (c.Status == 0) continue;
    EXPECT_EQ(run.Out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
  }
  // The avatar as it was reads.
  EXPECT_EQ(Cli("texture " + Quote(dir / "a.vrm") + " 0" + out).Status, 0);
  TPngImage extracted;
  extracted.LoadFromFile(dir / "out.png");
  std::unique_ptr<TGraphic> stored;
  // The picture as taken from the model in memory, compared by pixels, since the command may
  // encode the PNG differently from the stored one. The good file going through the same commands
  // shows that the refusals came from the changed documents.
  ASSERT_TRUE(avatar.TryGetTexture(0, stored));
  EXPECT_EQ(extracted.ToRGBA8(), stored->ToRGBA8());
  EXPECT_EQ(Cli("render " + Quote(dir / "a.vrm") + " --size 32 -o" + out).Status, 0);
}

// Looks for texts that belong to this sample: the name of one of its pictures, and their common
// size and format. The commas are part of what is sought and so fix the place of these members
// within their object.
TEST(Cli, InfoListsImagesAndTextures) {
  const CliRun run = Cli("info " + Quote(kSample));
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find(R"("name": "ScrollX",)"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find(R"("mimeType": "image/png",)"), std::string::npos);
  EXPECT_NE(run.Out.find(R"("size": "512 x 512",)"), std::string::npos);
  EXPECT_NE(run.Out.find(R"("pixelFormat": "PNG RGB 8-bit")"), std::string::npos);
  EXPECT_NE(run.Out.find(R"("textures": [)"), std::string::npos);
}

// info reads a picture's size and format from its header, once for all the entries that name
// one view: whether the pixels decode does not matter, nor how large they are.
TEST(Cli, InfoReadsPictureHeadersOnly) {
  test::TempDir dir;
  // Large in pixels but small as a file: 16384 x 4096 makes 67108864 pixels, which would take 256
  // MB as RGBA. Decoding it for each of the 200 entries would be felt at once.
  TPngImage png(TPngColorType::Palette, 4, 16384, 4096);
  png.SetPalette({{0, 0, 0}});
  TMemoryStream encoded;
  png.SaveToStream(encoded);
  TBytes damaged(encoded.Bytes().begin(), encoded.Bytes().end());
  // A PNG ends with an IEND chunk of 12 bytes, so taking 30 off removes that and 18 bytes before
  // it. The header at the start stays whole.
  damaged.resize(damaged.size() - 30);  // the image data cut short: it does not decode
  TGlb glb;
  glb.AddBufferView(damaged);
  // All 200 entries name view 0, so its header has to be read only once.
  for (int i = 0; i < 200; ++i) glb.AddImage("p" + std::to_string(i), "image/png", 0);
  TMemoryStream jpeg;
  TJPEGImage(40, 30, TBytes(40 * 30 * 4, 9)).SaveToStream(jpeg);
  glb.AddBufferView(TBytes(jpeg.Bytes().begin(), jpeg.Bytes().end()));
  // The type is in capitals on purpose: it must be recognised whatever its case. The next entry
  // names the same view but as WebP, which gives no size although the bytes are a readable JPEG.
  glb.AddImage("j", "IMAGE/JPEG", 1);
  glb.AddImage("x", "image/webp", 1);
  glb.SaveToFile(dir / "images.glb");
  const CliRun run = Cli("info " + Quote(dir / "images.glb"));
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::size_t count = 0;
  for (std::size_t at = 0;
       (at = run.Out.find(R"("size": "16384 x 4096",)", at)) != std::string::npos; ++at)
    ++count;
  // On failure only the first 2000 characters of the output are shown, as the whole list would
  // bury the message.
  EXPECT_EQ(count, 200u) << run.Out.substr(0, 2000);
  EXPECT_NE(run.Out.find(R"("pixelFormat": "PNG palette 4-bit")"), std::string::npos);
  EXPECT_NE(run.Out.find(R"("size": "40 x 30",)"), std::string::npos);
  EXPECT_NE(run.Out.find(R"("pixelFormat": "JPEG")"), std::string::npos);
  // A MIME type that is not read gives no size.
  EXPECT_NE(run.Out.find(R"("mimeType": "image/webp",)"
                         "\n"
                         R"(      "byteLength": )"),
            std::string::npos);
  EXPECT_NE(run.Out.find(R"("size": null)"), std::string::npos);
}

TEST(Cli, TextureWritesAndReplacesPictures) {
  test::TempDir dir;
  TGlb sample;
  sample.LoadFromFile(kSample);
  std::unique_ptr<TGraphic> original;
  ASSERT_TRUE(sample.TryGetTexture(1, original));

  // Out as PNG: the same pixels. Out as JPEG: a JPEG of the same size.
  ASSERT_EQ(Cli("texture " + Quote(kSample) + " 1 " + Quote(dir / "t.png")).Status, 0);
  TPngImage written;
  written.LoadFromFile(dir / "t.png");
  EXPECT_EQ(written.ToRGBA8(), original->ToRGBA8());
  ASSERT_EQ(Cli("texture " + Quote(kSample) + " 1 " + Quote(dir / "t.jpg")).Status, 0);
  TJPEGImage jpeg;
  jpeg.LoadFromFile(dir / "t.jpg");
  // JPEG loses detail, so the pixels cannot be compared as for the PNG; the width shows that it is
  // the right picture.
  EXPECT_EQ(jpeg.Width(), original->Width());

  // Replace texture 0 with a new picture, into a new file; the input stays as it was.
  TPngImage picture(TPngColorType::RGB, 8, 20, 10);
  // 20 x 10 pixels in a plain colour, unlike any of the sample's 512 x 512 pictures, so it cannot
  // be mistaken for the one it replaces.
  picture.FillColor(1, 2, 3);
  picture.SaveToFile(dir / "new.png");
  const CliRun run = Cli("texture " + Quote(kSample) + " 0 --replace " + Quote(dir / "new.png") +
                         " -o " + Quote(dir / "out.vrm"));
  ASSERT_EQ(run.Status, 0) << run.Err;
  TGlb replaced;
  replaced.LoadFromFile(dir / "out.vrm");
  std::unique_ptr<TGraphic> decoded;
  ASSERT_TRUE(replaced.TryGetTexture(0, decoded));
  EXPECT_EQ(decoded->ToRGBA8(), picture.ToRGBA8());
  TGlb unchanged;
  unchanged.LoadFromFile(kSample);
  // `sample` was loaded before the command ran and `unchanged` after it, so equal bytes mean the
  // input was not written to.
  EXPECT_EQ(unchanged.GetTextureBytes(0), sample.GetTextureBytes(0));

  // Without -o the file itself is rewritten.
  std::filesystem::copy_file(kSample, dir / "inplace.vrm");
  ASSERT_EQ(
      Cli("texture " + Quote(dir / "inplace.vrm") + " 2 --replace " + Quote(dir / "t.jpg")).Status,
      0);
  TGlb inplace;
  inplace.LoadFromFile(dir / "inplace.vrm");
  ASSERT_TRUE(inplace.TryGetTexture(2, decoded));
  // The class of the decoded picture follows its encoding: the JPEG given was stored as a JPEG and
  // not turned into a PNG on the way.
  EXPECT_EQ(decoded->ClassName(), "TJPEGImage");
}

TEST(Cli, TextureErrors) {
  test::TempDir dir;
  test::WriteAll(dir / "bad.png", {'n', 'o', 'p', 'e'});
  std::filesystem::copy_file(kSample, dir / "a.vrm");
  const Bytes before = test::ReadAll(dir / "a.vrm");
  struct Case {
    std::string Arguments;
    int Status;
    std::string Err;
  };
  const std::string file = (dir / "a.vrm").string();
  // The second case is wrong in two ways, with no texture 7 and with a file that is no picture.
  // The texture is what must be reported, so it is looked up before the picture is judged. In the
  // last two cases the texture is there, and the message names the picture file instead of the
  // model.
  const Case cases[] = {
      {"texture " + Quote(dir / "a.vrm") + " 7 " + Quote(dir / "x.png"), 1,
       "slabling-cli: " + file + ": texture 7 has no picture that can be read\n"},
      {"texture " + Quote(dir / "a.vrm") + " 7 --replace " + Quote(dir / "bad.png"), 1,
       "slabling-cli: " + file + ": texture 7 has no picture to replace\n"},
      {"texture " + Quote(dir / "a.vrm") + " 0 --replace " + Quote(dir / "bad.png"), 1,
       "slabling-cli: " + (dir / "bad.png").string() +
           ": Not a PNG, JPEG or WebP file (its first bytes are none of their signatures)\n"},
      {"texture " + Quote(dir / "a.vrm") + " 0 --replace " + Quote(dir / "missing.png"), 1,
       "slabling-cli: " + (dir / "missing.png").string() + ": cannot open '" +
           (dir / "missing.png").string() + "': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const CliRun run = Cli(c.Arguments);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Err, c.Err);
  }
  // Compared once after all the cases: none of the refused replacements, which would have
  // rewritten the model in place, may have touched it.
  EXPECT_EQ(test::ReadAll(dir / "a.vrm"), before);
  // Wrong in turn: no output at all, an output together with --replace, an output together with
  // -o, and an index that is no number. The files named need not exist, since the arguments are
  // judged before any file is opened; otherwise the status would be 1.
  for (const char* usage : {"texture a.vrm 0", "texture a.vrm 0 out.png --replace x.png",
                            "texture a.vrm 0 out.png -o y.vrm", "texture a.vrm zero out.png"}) {
    SCOPED_TRACE(usage);
    EXPECT_EQ(Cli(usage).Status, 2);
  }
}

TEST(Cli, MetaChangesTheGivenFieldsOnly) {
  test::TempDir dir;
  const auto file = dir / "a.vrm";
  ASSERT_EQ(Cli("export - - -o " + Quote(file)).Status, 0);  // a VRM 0.x avatar
  // The names of the enumerators are given in small letters, in capitals and as the format spells
  // them, and the title is not ASCII. Each must reach the file whole and in the format's own form.
  const CliRun run =
      Cli("meta " + Quote(file) + " --title 'パネル' --author A --version 2 " +
          "--contact c@example.org --reference R --allowed-user explicitlylicensedperson " +
          "--violent Allow --sexual disallow --commercial ALLOW --other-permission-url P " +
          "--license CC_BY_NC_ND --other-license-url L");
  ASSERT_EQ(run.Status, 0) << run.Err;
  TVrm vrm;
  vrm.LoadFromFile(file);
  EXPECT_EQ(vrm.Title(), "パネル");
  EXPECT_EQ(vrm.Author(), "A");
  EXPECT_EQ(vrm.Version(), "2");
  EXPECT_EQ(vrm.ContactInformation(), "c@example.org");
  EXPECT_EQ(vrm.Reference(), "R");
  EXPECT_EQ(vrm.AllowedUser(), TVRMAllowedUser::ExplicitlyLicensedPerson);
  EXPECT_EQ(vrm.ViolentUsage(), TVRMUsageLicense::Allow);
  EXPECT_EQ(vrm.SexualUsage(), TVRMUsageLicense::Disallow);
  EXPECT_EQ(vrm.CommercialUsage(), TVRMUsageLicense::Allow);
  EXPECT_EQ(vrm.OtherPermissionUrl(), "P");
  EXPECT_EQ(vrm.License(), TVRMLicenseType::CC_BY_NC_ND);
  EXPECT_EQ(vrm.OtherLicenseUrl(), "L");
  // Enumerators are stored as spelled in the format, whatever case the command line used.
  std::string stored;
  // Reads the text in the document itself. The enumerator checked above would be right even if the
  // file held the command line's spelling, which other readers might not know.
  vrm.Json().TryGetValue("extensions.VRM.meta.allowedUserName", stored);
  EXPECT_EQ(stored, "ExplicitlyLicensedPerson");

  // With -o the input stays as it was; info shows the new title.
  ASSERT_EQ(Cli("meta " + Quote(file) + " --title B -o " + Quote(dir / "b.vrm")).Status, 0);
  TVrm again;
  again.LoadFromFile(file);
  EXPECT_EQ(again.Title(), "パネル");
  const CliRun info = Cli("info " + Quote(dir / "b.vrm"));
  EXPECT_NE(info.Out.find(R"("title": "B")"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find(R"("license": "CC_BY_NC_ND")"), std::string::npos);

  // A name that is no enumerator is a usage error that lists the allowed ones.
  const Bytes before = test::ReadAll(file);
  // The status is 2 and not 1: nothing is wrong with the file, and the answer lists names to
  // choose from. Two of them are looked for as a sample of the list.
  const CliRun bad = Cli("meta " + Quote(file) + " --license MIT");
  EXPECT_EQ(bad.Status, 2);
  EXPECT_NE(bad.Err.find("Redistribution_Prohibited"), std::string::npos) << bad.Err;
  EXPECT_NE(bad.Err.find("CC_BY_NC_ND"), std::string::npos);
  EXPECT_EQ(test::ReadAll(file), before);
}

// On a VRM 1.0 file (one that someone else wrote) the same options go through the mapping
// table into "VRMC_vrm.meta"; what VRM 1.0 cannot hold is a usage error that changes nothing.
TEST(Cli, MetaWritesVrm1FilesThroughTheMappingTable) {
  test::TempDir dir;
  const auto file = dir / "a.vrm";
  std::filesystem::copy_file(kSample, file);
  const Bytes before = test::ReadAll(file);
  struct Refused {
    std::string Options, Err;
  };
  // The three refusals differ in kind: an option VRM 1.0 has no member for, a value it does not
  // allow, and two options that contradict each other. The last can be found only when all the
  // options are looked at together.
  const Refused refused[] = {
      {"--other-permission-url P",
       "slabling-cli: --other-permission-url: VRM 1.0 has no place for a further permissions "
       "URL: its permissions are the licence's own fields\n"},
      {"--author ''", "slabling-cli: --author: VRM 1.0 needs an author: the text cannot be empty\n"},
      {"--license CC_BY_NC --commercial Allow",
       "slabling-cli: --commercial: the licence CC_BY_NC forbids commercial use, which VRM 1.0 "
       "cannot also allow\n"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.Options);
    const CliRun run = Cli("meta " + Quote(file) + " " + r.Options);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, r.Err);
    EXPECT_EQ(test::ReadAll(file), before);
  }

  // The licence and the usage options meet in the same members. CC_BY_ND gives modification
  // "prohibited", creditNotation "required" and redistribution allowed, while --commercial Allow
  // sets commercialUsage to "personalProfit".
  const CliRun run = Cli("meta " + Quote(file) + " --title T --author A --version 3 " +
                         "--allowed-user Everyone --violent Allow --license CC_BY_ND " +
                         "--commercial Allow --reference R");
  ASSERT_EQ(run.Status, 0) << run.Err;
  TVrm vrm;
  vrm.LoadFromFile(file);
  EXPECT_EQ(vrm.Json().FindValue("extensions.VRM"), nullptr);  // no VRM 0.x extension is added
  const TJSONValue& meta = *vrm.Json().FindValue("extensions.VRMC_vrm.meta");
  EXPECT_EQ(meta.GetValue<std::string>("name"), "T");
  EXPECT_EQ(meta.GetValue<std::string>("version"), "3");
  // VRM 1.0 keeps authors and references as lists. The single text given becomes a list of one and
  // takes the place of the names the sample had.
  EXPECT_EQ(meta.FindValue("authors")->ToString(), R"(["A"])");
  EXPECT_EQ(meta.FindValue("references")->ToString(), R"(["R"])");
  EXPECT_EQ(meta.GetValue<std::string>("avatarPermission"), "everyone");
  EXPECT_EQ(meta.FindValue("allowExcessivelyViolentUsage")->Kind(), TJSONKind::True);
  EXPECT_EQ(meta.GetValue<std::string>("commercialUsage"), "personalProfit");
  EXPECT_EQ(meta.FindValue("allowRedistribution")->Kind(), TJSONKind::True);
  EXPECT_EQ(meta.GetValue<std::string>("modification"), "prohibited");
  EXPECT_EQ(meta.GetValue<std::string>("creditNotation"), "required");
  EXPECT_EQ(meta.GetValue<std::string>("licenseUrl"), "https://vrm.dev/licenses/1.0/");
  const CliRun info = Cli("info " + Quote(file));
  EXPECT_NE(info.Out.find(R"("specVersion": "1.0")"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find(R"("name": "T")"), std::string::npos) << info.Out;
}

TEST(Cli, ThumbnailIsSetAndExtracted) {
  test::TempDir dir;
  const auto file = dir / "a.vrm";
  ASSERT_EQ(Cli("export - - -o " + Quote(file)).Status, 0);  // a VRM 0.x avatar
  // A model without a thumbnail is a failure of the file, status 1, unlike the wrong combinations
  // of arguments further down, which give 2.
  EXPECT_EQ(Cli("thumbnail " + Quote(file) + " --extract " + Quote(dir / "none.png")).Status, 1);
  TPngImage picture(TPngColorType::RGBA, 8, 32, 16);
  picture.FillColor(200, 100, 50);
  picture.SaveToFile(dir / "thumb.png");
  ASSERT_EQ(Cli("thumbnail " + Quote(file) + " " + Quote(dir / "thumb.png")).Status, 0);
  ASSERT_EQ(Cli("thumbnail " + Quote(file) + " --extract " + Quote(dir / "out.png")).Status, 0);
  TPngImage extracted;
  extracted.LoadFromFile(dir / "out.png");
  EXPECT_EQ(extracted.ToRGBA8(), picture.ToRGBA8());
  const CliRun info = Cli("info " + Quote(file));
  EXPECT_NE(info.Out.find(R"("size": "32 x 16")"), std::string::npos) << info.Out;
  // Either a picture to set or --extract must be given, but not both. With --extract the model is
  // not written, so -o has nothing to name and is refused.
  for (const std::string& usage :
       {"thumbnail " + Quote(file), "thumbnail " + Quote(file) + " x.png --extract y.png",
        "thumbnail " + Quote(file) + " --extract y.png -o z.vrm"})
    EXPECT_EQ(Cli(usage).Status, 2) << usage;

  // A VRM 1.0 file keeps its thumbnail as an image named by "meta.thumbnailImage"; VRM 1.0
  // thumbnails are square.
  const auto vrm1 = dir / "b.vrm";
  std::filesystem::copy_file(kSample, vrm1);
  // The same 32 x 16 picture was accepted above for VRM 0.x, so the refusal comes from the format
  // of the model and not from the picture.
  const CliRun oblong = Cli("thumbnail " + Quote(vrm1) + " " + Quote(dir / "thumb.png"));
  EXPECT_EQ(oblong.Status, 1);
  EXPECT_EQ(oblong.Err, "slabling-cli: " + vrm1.string() +
                            ": A VRM 1.0 thumbnail must be square; the picture is 32 x 16\n");
  TPngImage square(TPngColorType::RGBA, 8, 24, 24);
  square.FillColor(10, 20, 30);
  square.SaveToFile(dir / "square.png");
  ASSERT_EQ(Cli("thumbnail " + Quote(vrm1) + " " + Quote(dir / "square.png")).Status, 0);
  ASSERT_EQ(Cli("thumbnail " + Quote(vrm1) + " --extract " + Quote(dir / "out1.png")).Status, 0);
  extracted.LoadFromFile(dir / "out1.png");
  EXPECT_EQ(extracted.ToRGBA8(), square.ToRGBA8());
  TVrm loaded;
  loaded.LoadFromFile(vrm1);
  // The thumbnail must be stored in the model's own format; an added VRM 0.x extension would make
  // a file that claims to be both.
  EXPECT_EQ(loaded.Json().FindValue("extensions.VRM"), nullptr);
}

TEST(Cli, ExportMakesAnAvatarOfTwoPictures) {
  test::TempDir dir;
  TPngImage front(TPngColorType::RGB, 8, 40, 30);
  front.FillColor(255, 0, 0);
  front.SaveToFile(dir / "FRONT.PNG");  // the extension in any letter case
  // "-" in place of a picture means a blank side. The checks below expect it to carry a picture of
  // its own, 512 pixels wide.
  ASSERT_EQ(Cli("export " + Quote(dir / "FRONT.PNG") + " - -o " + Quote(dir / "a.vrm")).Status, 0);
  TVrm vrm;
  vrm.LoadFromFile(dir / "a.vrm");
  std::unique_ptr<TGraphic> picture;
  ASSERT_TRUE(vrm.TryGetTexture(0, picture));
  EXPECT_EQ(picture->ToRGBA8(), front.ToRGBA8());
  ASSERT_TRUE(vrm.TryGetTexture(1, picture));
  EXPECT_EQ(picture->Width(), 512u);
  // The offset runs from 0.28 at position 0 to -1.72 at the end of the range, that is 0.28 - 2 *
  // position / max. For position 71 of 512 it is 0.28 - 0.27734375 = 0.00265625.
  EXPECT_EQ(vrm.FirstPersonBoneOffsetY(), 0.00265625);  // the window's start position, 71

  struct Case {
    std::string Options;
    double Offset;
  };
  // Position 256 of 512 and 50 of 100 are both the middle, 0.28 - 1 = -0.72, so only the ratio
  // counts. 12485371 is the first range whose product with 172 passes a signed 32-bit number:
  // 2147483812 against 2147483647. Its expected position is therefore written out instead of
  // computed, 0.14 * 12485371 = 1747951.94 rounded down.
  const Case cases[] = {{"--position 0", 0.28},
                        {"--position 512", -1.72},
                        {"--position 256 --max 512", -0.72},
                        {"--position 50 --max 100", -0.72},
                        // The eyes exactly where asked: the offset from the head's own height.
                        {"--eye-height 1.72", 1.72 - TemplateHeadHeight()},
                        {"--eye-height 2", 2 - TemplateHeadHeight()},
                        {"--eye-height 0", -TemplateHeadHeight()},
                        {"--position 0 --max 1073741824", 0.28},
                        // The head's height over a range where max * 172 exceeds 32 bits.
                        {"--max 1073741824", ViewpointOffset(1 << 30, DefaultPosition(1 << 30))},
                        {"--max 12485371", ViewpointOffset(12485371, 1747951)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options);
    ASSERT_EQ(Cli("export - - -o " + Quote(dir / "b.vrm") + " " + c.Options).Status, 0);
    TVrm exported;
    exported.LoadFromFile(dir / "b.vrm");
    // Positions that are whole numbers of a range can still give fractions with no exact binary
    // form, so a tiny difference is allowed. It is far below the 0.0003 that separates the two
    // ways of placing the eyes.
    EXPECT_NEAR(exported.FirstPersonBoneOffsetY(), c.Offset, 1e-12);
  }
  // The head's height is not the 1.72 m of the slider's arithmetic: the eyes are placed exactly.
  EXPECT_NEAR(TemplateHeadHeight(), 1.7197, 1e-4);
  // Position 128 of 512 gives 0.28 - 0.5 = -0.22, while an eye height of 1.5 gives 1.5 - 1.7197 =
  // -0.2197. Were the two equal, the cases above could not tell the slider's arithmetic from the
  // exact one.
  EXPECT_NE(1.5 - TemplateHeadHeight(), ViewpointOffset(512, 128));
}

// An export without options writes what the export wrote before it had any, but for the
// panels' first-person annotations: the wearer no longer sees them (the committed file has them
// "Auto"). Position 128 is what `--eye-height 1.5` gave then.
TEST(Cli, ExportWithoutOptionsIsAsBeforeButForFirstPerson) {
  test::TempDir dir;
  const std::string data = SLABLING_TEST_DATA;
  ASSERT_EQ(Cli("export " + Quote(data + "/png/nodejs-doc-rgb8.png") + " - -o " +
                Quote(dir / "a.vrm") + " --position 128")
                .Status,
            0);
  TVrm before;
  before.LoadFromFile(data + "/export/nodejs-doc-front-eyes-1.5m.vrm");
  TJSONArray* annotations = nullptr;
  ASSERT_TRUE(before.Json().TryGetValue("extensions.VRM.firstPerson.meshAnnotations", annotations));
  // Changes the committed model into what is now expected, for the two panel meshes only. The
  // check for "Auto" first makes sure that the committed file still is the older form; if it were
  // not, the test would compare the new output with itself.
  for (std::size_t mesh : {1, 2}) {
    TJSONString* flag = nullptr;
    ASSERT_TRUE(annotations->Items(mesh).TryGetValue("firstPersonFlag", flag));
    ASSERT_EQ(flag->Value(), "Auto");
    AssignValue(*flag, "ThirdPersonOnly");
  }
  // The expected model goes through the same writer as the command's output, so all the bytes can
  // be compared, not just chosen members. An unintended change anywhere in the export shows here.
  TMemoryStream expected;
  before.SaveToStream(expected);
  const Bytes written = test::ReadAll(dir / "a.vrm");
  EXPECT_EQ(written, Bytes(expected.Bytes().begin(), expected.Bytes().end()));
}

TEST(Cli, ExportTakesTheFormatTheFitMetaDataAndAThumbnail) {
  test::TempDir dir;
  // 40 x 80 is not square on purpose: it shows what the fit does with the shape, that the
  // automatic thumbnail is made square (80 x 80, the longer side), and that a thumbnail file of
  // this shape is refused for VRM 1.0.
  TPngImage front(TPngColorType::RGBA, 8, 40, 80);
  front.FillColor(0, 128, 255);
  front.SaveToFile(dir / "front.png");
  const CliRun run = Cli("export " + Quote(dir / "front.png") + " - -o " + Quote(dir / "a.vrm") +
                         " --format 1 --fit Contain --thumbnail auto --title 'パネル' "
                         "--author Me --license CC0 --eye-height 1.5");
  // The thumbnail is image 2 because the front and the back are images 0 and 1. "creditNotation"
  // follows from the licence: CC0 asks for no credit.
  ASSERT_EQ(run.Status, 0) << run.Err;
  const CliRun info = Cli("info " + Quote(dir / "a.vrm"));
  for (const char* expected :
       {R"("specVersion": "1.0")", R"("name": "パネル")", R"("authors": [)",
        R"("creditNotation": "unnecessary")", R"("humanBoneCount": 55)",
        R"("bone": "leftThumbMetacarpal")", R"("size": "80 x 80")", R"("thumbnailImage": 2)"})
    EXPECT_NE(info.Out.find(expected), std::string::npos) << expected << "\n" << info.Out;
  TVrm exported;
  exported.LoadFromFile(dir / "a.vrm");
  std::array<double, 3> viewpoint{};
  ASSERT_TRUE(TryGetViewpoint(exported, viewpoint));
  // Here the viewpoint is read as a height, its second coordinate, and not as an offset from the
  // head, so it must be 1.5 itself. That holds only if the export has reckoned with the head's
  // true height.
  EXPECT_NEAR(viewpoint[1], 1.5, 1e-12);
  std::unique_ptr<TGraphic> texture;
  ASSERT_TRUE(exported.TryGetTexture(0, texture));
  EXPECT_EQ(texture->ToRGBA8(), front.ToRGBA8());  // the panel takes its shape

  // A thumbnail file: any shape for VRM 0.x, square only for VRM 1.0.
  ASSERT_EQ(Cli("export - - -o " + Quote(dir / "b.vrm") + " --thumbnail " +
                Quote(dir / "front.png"))
                .Status,
            0);
  exported.LoadFromFile(dir / "b.vrm");
  ASSERT_NE(ReadThumbnail(exported), nullptr);
  EXPECT_EQ(ReadThumbnail(exported)->ToRGBA8(), front.ToRGBA8());
  const CliRun oblong = Cli("export - - -o " + Quote(dir / "c.vrm") + " --format 1 --thumbnail " +
                            Quote(dir / "front.png"));
  // The picture file is named as the one at fault. The thumbnail command, which sets the picture
  // on an existing model, names the model for the same rule.
  EXPECT_EQ(oblong.Status, 1);
  EXPECT_EQ(oblong.Err, "slabling-cli: " + (dir / "front.png").string() +
                            ": a VRM 1.0 thumbnail must be square; the picture is 40 x 80\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "c.vrm"));

  // What a format cannot hold, and values that are no option's, are usage errors.
  struct Usage {
    std::string Options, Err;
  };
  // Each case needs only the start of the message, with the option's name. The two about --format
  // 1 are values that would do for VRM 0.x, so the options are judged together with the format
  // chosen.
  const Usage usages[] = {
      {"--format 1 --other-permission-url https://example.org",
       "--other-permission-url: VRM 1.0 has no place for a further permissions URL"},
      {"--format 1 --author ''", "--author: VRM 1.0 needs an author"},
      {"--format 2", "--format"},
      {"--fit cover", "--fit"},
      {"--thumbnail ''", "--thumbnail"},
      {"--license GPL", "--license"},
  };
  for (const Usage& u : usages) {
    SCOPED_TRACE(u.Options);
    const CliRun refused = Cli("export - - -o " + Quote(dir / "d.vrm") + " " + u.Options);
    EXPECT_EQ(refused.Status, 2);
    EXPECT_NE(refused.Err.find(u.Err), std::string::npos) << refused.Err;
    EXPECT_FALSE(std::filesystem::exists(dir / "d.vrm"));
  }
}

// render: a picture of a side of the avatar, made without a display.
TEST(Cli, RenderDrawsEachSide) {
  test::TempDir dir;
  TPngImage front(TPngColorType::RGB, 8, 16, 16), back(TPngColorType::RGB, 8, 16, 16);
  front.FillColor(250, 0, 0);
  back.FillColor(0, 0, 250);
  front.SaveToFile(dir / "front.png");
  back.SaveToFile(dir / "back.png");
  // The two formats need the same result, so that the front stays the front when the format is
  // changed.
  for (const char* format : {"0", "1"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(Cli("export " + Quote(dir / "front.png") + " " + Quote(dir / "back.png") + " -o " +
                  Quote(dir / "a.vrm") + " --format " + format)
                  .Status,
              0);
    // "BACK" in capitals shows that the case of the view's name does not matter. Seen from the
    // left, the middle must be neutral grey, neither the red of the front nor the blue of the
    // back.
    const std::pair<const char*, std::array<int, 3>> views[] = {
        {"front", {250, 0, 0}}, {"BACK", {0, 0, 250}}, {"left", {128, 128, 128}}};
    for (const auto& [view, colour] : views) {
      SCOPED_TRACE(view);
      const CliRun run = Cli("render " + Quote(dir / "a.vrm") + " -o " + Quote(dir / "view.png") +
                             " --size 64 --view " + view);
      ASSERT_EQ(run.Status, 0) << run.Err;
      TPngImage picture;
      picture.LoadFromFile(dir / "view.png");
      ASSERT_EQ(picture.Width(), 64u);
      const TBytes rgba = picture.ToRGBA8();
      // Pixel (32, 32) of a 64 x 64 picture, four bytes each: (32 * 64 + 32) * 4 = 8320. Each
      // colour may be off by 3, which leaves room for rounding but not for the wrong panel.
      const std::uint8_t* centre = &rgba[(32 * 64 + 32) * 4];  // the middle of the panels
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], colour[k], 3) << k;
    }
  }
  EXPECT_EQ(Cli("render " + Quote(dir / "a.vrm") + " -o x.png --size 8").Status, 2);
  EXPECT_EQ(Cli("render " + Quote(dir / "a.vrm") + " -o x.png --view up").Status, 2);
  // A PNG given where a model belongs is found out when it is read, so the status is 1 and the
  // message names the input. The two lines above fail on the arguments alone and give 2.
  const CliRun bad = Cli("render " + Quote(dir / "front.png") + " -o " + Quote(dir / "x.png"));
  EXPECT_EQ(bad.Status, 1);
  EXPECT_EQ(bad.Err.rfind("slabling-cli: " + (dir / "front.png").string() + ": ", 0), 0u) << bad.Err;
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

// An export that keeps the template's name or author writes the template's avatar as it always
// has, and says so with the options that set them; `check` says the same of such a file.
TEST(Cli, AnAvatarWithTheTemplatesNameIsSaid) {
  test::TempDir dir;
  test::FacePicture({}, 32, 32)->SaveToFile(dir / "face.png");
  const std::string face = Quote(dir / "face.png");
  struct Case {
    const char* Options;
    const char* Said;  // in the warning; empty: nothing is said
  };
  // The empty options keep both name and author, and the others take away one or both. A given
  // title of one's own must not silence the warning about the author, nor the other way round.
  const Case cases[] = {
      {"", "the template's title \"Slabling\" and author"},
      {" --title Mine", "the template's author"},
      {" --title Mine --author Me", ""},
      {" --format 1 --author Me", "the template's title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options);
    const std::string avatar = Quote(dir / "a.vrm");
    const CliRun made = Cli("export " + face + " -" + c.Options + " -o " + avatar);
    ASSERT_EQ(made.Status, 0) << made.Err;
    const CliRun checked = Cli("check " + avatar);
    ASSERT_EQ(checked.Status, 0) << checked.Err;
    // With title and author both given the export must print nothing at all, and `check` must not
    // speak of the template anywhere.
    if (!*c.Said) {
      EXPECT_EQ(made.Err, "");
      EXPECT_EQ(checked.Out.find("template's"), std::string::npos) << checked.Out;
      continue;
    }
    EXPECT_NE(made.Err.find(std::string("slabling-cli: warning: the avatar keeps ") + c.Said), std::string::npos)
        << made.Err;
    // The export's warning must also name options, which begin with "--", so that the user learns
    // how to avoid it.
    EXPECT_NE(made.Err.find("--"), std::string::npos) << made.Err;
    EXPECT_NE(checked.Out.find(std::string("warning: the avatar keeps ") + c.Said), std::string::npos)
        << checked.Out;
  }
}

// `check` reports what apps look at; over their limits it warns and says how to mend it, which
// the export says too.
// Expression pictures on the command line: the avatar blinks and talks in its renders, and a
// picture that cannot be one is refused, naming its file and why.
TEST(Cli, ExportTakesExpressionPicturesAndRenderPosesThem) {
  test::TempDir dir;
  // Draws a face with the given features, saves it, and returns its path ready for a command line.
  // Faces of one size differ only in the features asked for, so a difference between two renders
  // comes from the expression.
  const auto save = [&](const char* name, test::TFace face, std::uint32_t size = 128) {
    test::FacePicture(face, size, size)->SaveToFile(dir / name);
    return Quote(dir / name);
  };
  const std::string front = save("front.png", {}), eyes = save("eyes.png", {.EyesClosed = true}),
                    mouth = save("mouth.png", {.MouthOpen = true}),
                    small = save("small.png", {.EyesClosed = true}, 64);
  const std::string base = "export " + front + " " + front + " --title Face --author Me -o ";
  for (const char* format : {"0", "1"}) {
    SCOPED_TRACE(format);
    const std::string avatar = Quote(dir / (std::string("face") + format + ".vrm"));
    const CliRun made = Cli(base + avatar + " --format " + format + " --blink " + eyes + " --mouth " + mouth);
    ASSERT_EQ(made.Status, 0) << made.Err;
    // Title and author are given in `base` for this check: without them the warnings about the
    // template's would fill standard error.
    EXPECT_EQ(made.Err, "");
    // Returns the bytes of the rendered file, so poses can be compared whole. Each call writes
    // over the same pose.png, and the result is read before the next call. Inside a lambda that
    // returns a value only the EXPECT macros can be used, as a failed ASSERT returns nothing.
    const auto render = [&](const std::string& expressions) {
      const CliRun run = Cli("render " + avatar + " -o " + Quote(dir / "pose.png") + " --size 128 " + expressions);
      EXPECT_EQ(run.Status, 0) << run.Err;
      return test::ReadAll(dir / "pose.png");
    };
    const auto rest = render(""), blink = render("--expression blink"), aa = render("--expression aa");
    EXPECT_NE(blink, rest);
    EXPECT_NE(aa, rest);
    // Both vowels show the one mouth picture, so asking for two of them must look just like asking
    // for one, with nothing drawn twice or pushed too far.
    EXPECT_EQ(render("--expression aa --expression oh"), aa);
    // At weight 0.3 the render is the same as at rest: the picture does not show half blended over
    // the front at a low weight.
    EXPECT_EQ(render("--expression blink --weight 0.3"), rest);
    // Whether a name is known depends on the model, so this is found only after loading it and
    // gives status 1. A weight of 2, tried at the end of the test, is wrong for any model and
    // gives 2.
    const CliRun unknown = Cli("render " + avatar + " -o " + Quote(dir / "x.png") + " --expression wink");
    EXPECT_EQ(unknown.Status, 1);
    EXPECT_NE(unknown.Err.find("no expression \"wink\""), std::string::npos) << unknown.Err;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
  }
  struct Refusal {
    std::string Options, File, Says;
  };
  // The last two cases, a missing file and a folder, leave the reason empty and check only that
  // the right file is named. The expression picture is at fault in all four, and not the front,
  // even where the same file serves as both.
  const Refusal refusals[] = {
      {"--blink " + small, (dir / "small.png").string(),
       "the eyes-closed picture is 64 x 64 pixels; it must be the size of the front picture, 128 x 128"},
      {"--mouth " + front, (dir / "front.png").string(),
       "the mouth-open picture is the same as the front picture"},
      {"--blink " + Quote(dir / "none.png"), (dir / "none.png").string(), ""},
      {"--mouth " + Quote(dir.Path), dir.Path.string(), ""},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.Options);
    const CliRun run = Cli(base + Quote(dir / "refused.vrm") + " " + refusal.Options);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err.rfind("slabling-cli: " + refusal.File + ": " + refusal.Says, 0), 0u) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.vrm"));
  }
  EXPECT_EQ(Cli("render " + Quote(dir / "face0.vrm") + " -o x.png --expression blink --weight 2").Status, 2);
}

// The front face with what a slot's picture redraws painted over it: a feeling paints the
// mouth its colour, a wink closes one eye (the character's own left eye is on the picture's
// right), the gaze puts black pupils on the side it looks to.
std::shared_ptr<TPngImage> SlotFace(const TExpressionSlot& slot, std::uint32_t size) {
  using enum TExpressionPicture;
  // Starts from the same plain face as the front picture, so outside the painted places the two
  // are equal pixel for pixel.
  auto picture = test::FacePicture({}, size, size);
  // Fills a rectangle given in fractions of the picture's side, its right and lower edges left
  // out. At size 128 the mouth's 0.36 to 0.64 becomes columns 46 to 80, and 0.58 to 0.74 rows 74
  // to 93. The fractions must lie within 0 and 1, as nothing here keeps the loops inside the
  // picture.
  const auto paint = [&](double x0, double x1, double y0, double y1, std::array<std::uint8_t, 4> c) {
    for (std::uint32_t y = std::uint32_t(y0 * size); y < std::uint32_t(y1 * size); ++y)
      for (std::uint32_t x = std::uint32_t(x0 * size); x < std::uint32_t(x1 * size); ++x)
        std::copy(c.begin(), c.end(), picture->Scanline(y).begin() + 4 * x);
  };
  const double eyes[] = {0.30, 0.58};  // the left edges of the picture's two eyes
  switch (slot.Which) {
    case Happy: paint(0.36, 0.64, 0.58, 0.74, {255, 200, 0, 255}); break;
    case Angry: paint(0.36, 0.64, 0.58, 0.74, {200, 0, 0, 255}); break;
    case Sad: paint(0.36, 0.64, 0.58, 0.74, {0, 0, 160, 255}); break;
    case Relaxed: paint(0.36, 0.64, 0.58, 0.74, {0, 160, 0, 255}); break;
    case Surprised: paint(0.36, 0.64, 0.58, 0.74, {255, 0, 255, 255}); break;
    case BlinkLeft: case BlinkRight: {
      const double x = slot.Which == BlinkLeft ? eyes[1] : eyes[0];
      // The skin goes on first and covers the open eye; the closed eye is then painted as a
      // narrower band within it. The other order would wipe the closed eye out.
      paint(x, x + 0.12, 0.28, 0.46, test::kSkin);
      paint(x, x + 0.12, 0.33, 0.43, test::kClosedEye);
      break;
    }
    // The four gaze slots. A slot of another kind that got here would match none of the conditions
    // and keep the plain face.
    default:
      for (const double x : eyes) {
        if (slot.Which == LookLeft) paint(x + 0.07, x + 0.12, 0.32, 0.42, {0, 0, 0, 255});
        if (slot.Which == LookRight) paint(x, x + 0.05, 0.32, 0.42, {0, 0, 0, 255});
        if (slot.Which == LookUp) paint(x + 0.03, x + 0.09, 0.28, 0.33, {0, 0, 0, 255});
        if (slot.Which == LookDown) paint(x + 0.03, x + 0.09, 0.41, 0.46, {0, 0, 0, 255});
      }
  }
  return picture;
}

// Feelings, winks and the gaze on the command line: each --expression NAME=PICTURE becomes its
// expression in both formats, and the render of each shows its picture where it belongs.
TEST(Cli, ExportTakesEveryExpressionByNameAndRenderShowsEach) {
  test::TempDir dir;
  test::FacePicture({}, 128, 128)->SaveToFile(dir / "front.png");
  std::string named;
  std::vector<const TExpressionSlot*> slots;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    // The eyes and the mouth have the options --blink and --mouth and are refused as a NAME here,
    // so they are left out of the list.
    if (slot.Kind == TExpressionKind::Blink || slot.Kind == TExpressionKind::Mouth) continue;
    SlotFace(slot, 128)->SaveToFile(dir / (std::string(slot.Name) + ".png"));
    named += std::string(" --expression ") + slot.Name + "=" + Quote(dir / (std::string(slot.Name) + ".png"));
    slots.push_back(&slot);
  }
  // Five feelings, two winks and four directions of the gaze. A slot added to the table fails here
  // first and reminds that SlotFace needs a way to draw it.
  ASSERT_EQ(slots.size(), 11u);
  for (const char* format : {"0", "1"}) {
    SCOPED_TRACE(format);
    const std::string avatar = Quote(dir / (std::string("all") + format + ".vrm"));
    const CliRun made = Cli("export " + Quote(dir / "front.png") + " - --title Face --author Me -o " +
                            avatar + " --format " + format + named);
    ASSERT_EQ(made.Status, 0) << made.Err;
    // Where the render shows a colour: how many pixels, and their mean place.
    struct TSeen {
      std::uint64_t Count = 0;
      double X = 0, Y = 0;
    };
    // Renders the avatar with one expression, or at rest for an empty name, and finds the pixels
    // that have exactly the given red, green and blue; the alpha is not compared. The mean place
    // of those pixels tells on which side of the face they lie.
    const auto render = [&](const std::string& expression, std::array<std::uint8_t, 4> colour) {
      const CliRun run = Cli("render " + avatar + " -o " + Quote(dir / "pose.png") +
                             " --size 256" + (expression.empty() ? "" : " --expression " + expression));
      EXPECT_EQ(run.Status, 0) << run.Err;
      TPngImage pose;
      pose.LoadFromFile(dir / "pose.png");
      TSeen seen;
      std::vector<std::uint8_t> row(std::size_t(pose.Width()) * 4);
      for (std::uint32_t y = 0; y < pose.Height(); ++y) {
        pose.RowToRGBA8(y, row.data());
        for (std::uint32_t x = 0; x < pose.Width(); ++x)
          if (std::equal(colour.begin(), colour.begin() + 3, &row[4 * x])) {
            ++seen.Count;
            seen.X += x;
            seen.Y += y;
          }
      }
      // The sums become means only when something was found. Otherwise Count stays 0 and the place
      // stays at 0, with no division by zero.
      if (seen.Count) seen.X /= double(seen.Count), seen.Y /= double(seen.Count);
      return seen;
    };
    std::map<std::string, TSeen> shown;
    for (const TExpressionSlot* slot : slots) {
      SCOPED_TRACE(slot->Name);
      const auto face = SlotFace(*slot, 128);
      const TPngImage& drawn = *face;
      // Looks for the first pixel whose colour the plain face does not have, as the mark of this
      // slot. A wink is drawn with the closed eye's colour, so for winks only that one is
      // accepted. An alpha of 0 means not found yet; it ends the outer loop once a colour is
      // taken.
      std::array<std::uint8_t, 4> colour{};
      for (std::uint32_t y = 0; y < 128 && colour[3] == 0; ++y)
        for (std::uint32_t x = 0; x < 128; ++x) {
          std::array<std::uint8_t, 4> c{};
          std::copy_n(drawn.Scanline(y).begin() + 4 * x, 4, c.begin());
          if (c != test::kSkin && c != test::kOpenEye && c != test::kClosedMouth && c[3] == 255 &&
              (slot->Kind != TExpressionKind::Wink || c == test::kClosedEye)) {
            colour = c;
            break;
          }
        }
      ASSERT_EQ(colour[3], 255);
      // The colour must be absent at rest. Only then do the pixels counted in the next render
      // prove that the expression brought its picture into view.
      EXPECT_EQ(render("", colour).Count, 0u);
      shown[slot->Name] = render(slot->Name, colour);
      EXPECT_GT(shown[slot->Name].Count, 20u);
    }
    // The character's own left eye and gaze are on the picture's right, as the front view shows
    // it (the face spans some 70 pixels of the render: the pupils lie 5 apart).
    EXPECT_GT(shown["blinkLeft"].X, 128.0);
    // The render is 256 pixels wide and the face stands in its middle, so 128 parts the picture's
    // left from its right.
    EXPECT_LT(shown["blinkRight"].X, 128.0);
    // The pupils are painted 0.07 of the picture apart, which is 0.07 * 70, about 5 pixels, in the
    // render. Asking for more than 3 leaves room for rounding and still rules out swapped sides.
    // Up and down lie 0.13 apart, about 9 pixels.
    EXPECT_GT(shown["lookLeft"].X, shown["lookRight"].X + 3);
    EXPECT_LT(shown["lookUp"].Y, shown["lookDown"].Y - 3);
  }
  // NAME is one of the table's; each once; the eyes and the mouth have options of their own.
  const std::string front = Quote(dir / "front.png"), happy = Quote(dir / "happy.png");
  // The order is that of the table of slots, as the program prints it, so the comparison also
  // fixes the order of the names in the message.
  const std::string names = "happy, angry, sad, relaxed, surprised, blinkLeft, blinkRight, "
                            "lookLeft, lookRight, lookUp, lookDown";
  struct Refusal {
    std::string Options, Err;
  } refusals[] = {
      {"--expression joy=" + happy,
       "slabling-cli: --expression: 'joy=" + (dir / "happy.png").string() +
           "' is no NAME=PICTURE with NAME one of " + names + "\n"},
      {"--expression blink=" + happy,
       "slabling-cli: --expression: 'blink=" + (dir / "happy.png").string() +
           "' is no NAME=PICTURE with NAME one of " + names + "\n"},
      {"--expression " + happy,
       "slabling-cli: --expression: '" + (dir / "happy.png").string() +
           "' is no NAME=PICTURE with NAME one of " + names + "\n"},
      {"--expression happy=", "slabling-cli: --expression: a file name cannot be empty\n"},
      {"--expression happy=" + happy + " --expression happy=" + front,
       "slabling-cli: --expression: names happy twice\n"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.Options);
    const CliRun run = Cli("export " + front + " - -o " + Quote(dir / "refused.vrm") + " " + refusal.Options);
    EXPECT_EQ(run.Status, 2);
    // The whole text is compared, with the pointer to --help that usage errors end with. The
    // quotes around the path are gone in the message because the shell has taken them off.
    EXPECT_EQ(run.Err, refusal.Err + "Run 'slabling-cli --help' for the commands and their options.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.vrm"));
  }
  // The picture is refused as --blink's would be, naming its file.
  const CliRun same = Cli("export " + front + " - -o " + Quote(dir / "refused.vrm") + " --expression sad=" + front);
  // Here the command line is well formed and the picture is at fault, so the status is 1 and the
  // file is named instead of the option.
  EXPECT_EQ(same.Status, 1);
  EXPECT_EQ(same.Err.rfind("slabling-cli: " + (dir / "front.png").string() +
                               ": the sad-face picture is the same as the front picture", 0),
            0u)
      << same.Err;
  // The help names every NAME with what its picture shows.
  const CliRun help = Cli("export --help");
  // Both sides take the words from the table, so a slot whose description is changed there stays
  // in step with the help.
  for (const TExpressionSlot* slot : slots)
    EXPECT_NE(help.Out.find(std::string(slot->Name) + ": " + slot->Drawn), std::string::npos) << slot->Name;
}

TEST(Cli, CheckReportsWhatAppsLookAtAndWarnsOfTheirLimits) {
  test::TempDir dir;
  ASSERT_EQ(Cli("export - - -o " + Quote(dir / "small.vrm")).Status, 0);
  // Even the smallest avatar has a full report. The numbers of triangles, vertices, meshes and
  // bones are the template's, so changing the template means changing them here.
  const CliRun small = Cli("check " + Quote(dir / "small.vrm"));
  EXPECT_EQ(small.Status, 0);
  for (const char* expected : {": VRM 0.x, 0.1 MB (", "  textures: 2\n", "0 fronttex: 512 x 512, PNG RGBA 8-bit",
                               "triangles: 402, vertices: 246, meshes: 3, materials: 2",
                               "bones: 55", "thumbnail: none", "Within the limits apps commonly enforce."})
    EXPECT_NE(small.Out.find(expected), std::string::npos) << expected << "\n" << small.Out;

  // Two pictures of noise, 2500 pixels square: a file of tens of megabytes.
  TPngImage noise(TPngColorType::RGB, 8, 2500, 2500);
  // A simple generator with a fixed start, so the picture is the same in each run. Noise hardly
  // compresses: 2500 * 2500 * 3 bytes are 18.75 MB for one picture, and only the two together,
  // 37.5 MB, go over the highest of the limits, 25 MB.
  std::uint32_t state = 3;
  for (std::uint32_t y = 0; y < 2500; ++y)
    for (auto& byte : noise.Scanline(y)) byte = std::uint8_t((state = state * 1103515245u + 12345u) >> 24);
  noise.SaveToFile(dir / "noise.png");
  const CliRun large = Cli("export " + Quote(dir / "noise.png") + " " + Quote(dir / "noise.png") +
                           " -o " + Quote(dir / "large.vrm"));
  // Being over the limits is a warning only: the file is still written and the status stays 0,
  // both for the export and for `check`.
  EXPECT_EQ(large.Status, 0);
  EXPECT_NE(large.Err.find("slabling-cli: warning: the file is "), std::string::npos) << large.Err;
  const CliRun report = Cli("check " + Quote(dir / "large.vrm"));
  EXPECT_EQ(report.Status, 0);
  for (const char* expected :
       {"warning: the file is ", "over 8 MB (oncyber), 12 MB (Mona), 15 MB (Virtual Market), 25 MB (Llama Labs)",
        ": export with smaller textures: --max-texture-size 1024",
        "warning: texture 0 (fronttex) is 2500 x 2500, over 2048 x 2048",
        ": export with --max-texture-size 2048"})
    EXPECT_NE(report.Out.find(expected), std::string::npos) << expected << "\n" << report.Out;
  // Shrunk, it fits.
  ASSERT_EQ(Cli("export " + Quote(dir / "noise.png") + " " + Quote(dir / "noise.png") + " -o " +
                Quote(dir / "shrunk.vrm") + " --max-texture-size 1024")
                .Status,
            0);
  const CliRun shrunk = Cli("check " + Quote(dir / "shrunk.vrm"));
  // At 1024 x 1024 with three colour bytes a pixel the two pictures take about 6.3 MB, below the
  // lowest of the limits, 8 MB. The advice the warning gives is thereby shown to work.
  EXPECT_NE(shrunk.Out.find("0 fronttex: 1024 x 1024"), std::string::npos) << shrunk.Out;
  EXPECT_NE(shrunk.Out.find("Within the limits"), std::string::npos) << shrunk.Out;
  EXPECT_EQ(Cli("check " + Quote(dir / "missing.vrm")).Status, 1);
}

// `check` warns of counts of nodes and bones that apps refuse, and of a GLB header whose total
// length is not the file's (which the reader does not use, but readers that go by it misread).
TEST(Cli, CheckWarnsOfNodesBonesAndAHeaderThatMisstatesTheLength) {
  test::TempDir dir;
  // Makes a JSON list of `count` copies of one item, with commas between them; a count of 0 gives
  // "[]".
  const auto list = [](std::size_t count, const std::string& item) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
    return text + "]";
  };
  // Writes the smallest document that has the wanted counts. The skin is left out when no joints
  // are given, so that the report has to show 0 joints for a model without one.
  const auto avatar = [&](std::size_t nodes, std::size_t bones, const std::string& joints) {
    return R"({"asset":{"version":"2.0"},"nodes":)" + list(nodes, R"({"name":"n"})") +
           (joints.empty() ? "" : R"(,"skins":[{"joints":)" + joints + "}]") +
           R"(,"extensionsUsed":["VRM"],"extensions":{"VRM":{"meta":{},"humanoid":{"humanBones":)" +
           list(bones, R"({"bone":"hips","node":0})") + "}}}}";
  };
  struct Case {
    const char* Name;
    std::string Json;
    std::string Counts, Warning;
  };
  // In the second case 55 human bones and 200 joints are warned of as 200 bones, so the two counts
  // are not added together. All 200 joints name the same node and each still counts. Each case
  // goes over one kind of limit and stays under the other, so only the warning meant can appear.
  const Case cases[] = {
      {"many human bones", avatar(1, 100055, ""),
       "  bones: 100055 humanoid, 0 skin joints, nodes: 1\n",
       "warning: the avatar has 100055 bones, over 128 (cluster), 400 (VRChat): use a model with "
       "fewer bones\n"},
      {"many joints", avatar(200, 55, list(200, "7")),
       "  bones: 55 humanoid, 200 skin joints, nodes: 200\n",
       "warning: the avatar has 200 bones, over 128 (cluster): use a model with fewer bones\n"},
      {"many nodes", avatar(300, 55, ""), "  bones: 55 humanoid, 0 skin joints, nodes: 300\n",
       "warning: the avatar has 300 nodes, over 256 (cluster): use a model with fewer nodes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::GlbBuilder builder;
    builder.Json = c.Json;
    test::WriteAll(dir / "a.glb", builder.Build());
    const CliRun run = Cli("check " + Quote(dir / "a.glb"));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(c.Counts), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(c.Warning), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("Within the limits"), std::string::npos) << run.Out;
  }

  ASSERT_EQ(Cli("export - - -o " + Quote(dir / "small.vrm")).Status, 0);
  // Serves both as the source of the damaged copies and as the measure for the mended ones.
  const Bytes good = test::ReadAll(dir / "small.vrm");
  const std::string size = std::to_string(good.size());
  const CliRun fine = Cli("check " + Quote(dir / "small.vrm"));
  EXPECT_EQ(fine.Out.find("GLB header"), std::string::npos) << fine.Out;
  // The largest number the field can hold, none at all, and one byte too many: the last shows that
  // the comparison is exact and not a rough one.
  const std::pair<std::uint32_t, std::string> lengths[] = {
      {0xFFFFFFFFu, "4294967295"},
      {0, "0"},
      {std::uint32_t(good.size() + 1), std::to_string(good.size() + 1)}};
  for (const auto& [length, text] : lengths) {
    SCOPED_TRACE(text);
    Bytes bad = good;
    // The total length stands at byte 8 of the header, after the magic and the version, with its
    // lowest byte first. Only these four bytes change, so all else in the file is as good as
    // before.
    for (int i = 0; i < 4; ++i) bad[8 + std::size_t(i)] = std::uint8_t(length >> (8 * i));
    test::WriteAll(dir / "bad.vrm", bad);
    const CliRun run = Cli("check " + Quote(dir / "bad.vrm"));
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The size reported is the one the file really has, whatever the header claims.
    EXPECT_NE(run.Out.find(": VRM 0.x, 0.1 MB (" + size + " bytes)\n"), std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("\nwarning: the GLB header gives the file's length as " + text +
                           " bytes, but it is " + size +
                           " bytes long: readers that go by the header misread it; write it again "
                           "with slabling-cli repack\n"),
              std::string::npos)
        << run.Out;
    // Written again, the file states its length.
    ASSERT_EQ(Cli("repack " + Quote(dir / "bad.vrm") + " " + Quote(dir / "mended.vrm")).Status, 0);
    // The unharmed file came from the same writer, so mending must bring back each of its bytes
    // and not merely a length that fits.
    EXPECT_EQ(test::ReadAll(dir / "mended.vrm"), good);
    EXPECT_EQ(Cli("check " + Quote(dir / "mended.vrm")).Out.find("GLB header"), std::string::npos);
  }
}

TEST(Cli, ExportTakesTheAppsOptions) {
  test::TempDir dir;
  // Three pixels in a row are enough to tell a picture from its mirror image once one end is
  // coloured.
  TPngImage front(TPngColorType::RGB, 8, 3, 1);
  front.Scanline(0)[0] = 255;  // red on the left
  front.SaveToFile(dir / "front.png");
  // A blank back shows the front mirrored, when asked.
  ASSERT_EQ(Cli("export " + Quote(dir / "front.png") + " - -o " + Quote(dir / "a.vrm") +
                " --back mirror")
                .Status,
            0);
  // The back shows the front's own picture (the file holds it once), and from behind it looks
  // as a back of the front mirrored does.
  TVrm vrm;
  vrm.LoadFromFile(dir / "a.vrm");
  // The two start with different values, neither of them a valid image, so they cannot be equal
  // without having been filled in.
  std::int32_t sampler = 0, frontImage = -1, backImage = -2;
  ASSERT_TRUE(vrm.TryGetTexture(0, sampler, frontImage) && vrm.TryGetTexture(1, sampler, backImage));
  EXPECT_EQ(backImage, frontImage);
  TPngImage mirrored(TPngColorType::RGB, 8, 3, 1);
  // Three bytes a pixel, so byte 6 is the red of the third and last pixel.
  mirrored.Scanline(0)[6] = 255;  // red on the right
  mirrored.SaveToFile(dir / "mirrored.png");
  ASSERT_EQ(Cli("export " + Quote(dir / "front.png") + " " + Quote(dir / "mirrored.png") + " -o " +
                Quote(dir / "copy.vrm"))
                .Status,
            0);
  for (const char* file : {"a", "copy"})
    ASSERT_EQ(Cli(std::string("render ") + Quote(dir / (std::string(file) + ".vrm")) + " -o " +
                  Quote(dir / (std::string(file) + "-back.png")) + " --view back --size 64")
                  .Status,
              0);
  TPngImage shared, copied;
  shared.LoadFromFile(dir / "a-back.png");
  copied.LoadFromFile(dir / "copy-back.png");
  const TBytes sharedPixels = shared.ToRGBA8(), copiedPixels = copied.ToRGBA8();
  ASSERT_EQ(sharedPixels.size(), copiedPixels.size());
  // The greatest difference in any byte between the two renders. One back reads the front's
  // picture mirrored, the other a picture mirrored beforehand, so rounding may differ by a step or
  // two; a picture shown the wrong way round would differ by up to 255.
  int most = 0;
  for (std::size_t i = 0; i < sharedPixels.size(); ++i)
    most = std::max(most, std::abs(int(sharedPixels[i]) - int(copiedPixels[i])));
  EXPECT_LE(most, 2);
  // VRM 1.0 has a thumbnail unless told otherwise.
  ASSERT_EQ(Cli("export " + Quote(dir / "front.png") + " - -o " + Quote(dir / "b.vrm") + " --format 1").Status, 0);
  vrm.LoadFromFile(dir / "b.vrm");
  // Only whether there is an image matters here, not which; -1, as below, means that there is
  // none.
  EXPECT_GE(ThumbnailImage(vrm), 0);
  ASSERT_EQ(Cli("export " + Quote(dir / "front.png") + " - -o " + Quote(dir / "c.vrm") +
                " --format 1 --thumbnail none")
                .Status,
            0);
  vrm.LoadFromFile(dir / "c.vrm");
  EXPECT_EQ(ThumbnailImage(vrm), -1);
  // Blank on both sides: said, and still written.
  const CliRun blank = Cli("export - - -o " + Quote(dir / "d.vrm") + " --title Blank --author Me");
  EXPECT_EQ(blank.Status, 0);
  // The title and author are given so that this is the only warning, and the whole text can be
  // compared.
  EXPECT_EQ(blank.Err,
            "slabling-cli: warning: both sides are fully transparent: the avatar shows nothing\n");
  // Text that is not UTF-8 is refused, naming the option.
  const CliRun latin1 = Cli("export - - -o " + Quote(dir / "e.vrm") + " --title \"$(printf 'caf\\351')\"");
  // The shell's printf turns \351 into the single byte E9, an e with an accent in Latin-1. In
  // UTF-8 that byte opens a longer sequence, so a text ending with it is not valid. The byte FF,
  // used for `meta` below, occurs nowhere in UTF-8.
  EXPECT_EQ(latin1.Status, 2);
  EXPECT_NE(latin1.Err.find("--title"), std::string::npos) << latin1.Err;
  EXPECT_NE(latin1.Err.find("not valid UTF-8"), std::string::npos) << latin1.Err;
  EXPECT_FALSE(std::filesystem::exists(dir / "e.vrm"));
  EXPECT_EQ(Cli("meta " + Quote(dir / "a.vrm") + " --author \"$(printf '\\377')\"").Status, 2);
  // An eye height that is no number is the command line's fault, not the output file's.
  for (const char* usage : {"--back sideways", "--max-texture-size 20000", "--max-texture-size -1",
                            "--eye-height nan", "--eye-height -nan", "--eye-height inf",
                            "--eye-height 2.01", "--eye-height high"}) {
    // The values that are no number, "nan" and "inf", need a check of their own, as a number
    // parser may well accept them and a comparison with a NaN is false. 2.01 is just over the
    // range, whose upper end 2 is accepted.
    SCOPED_TRACE(usage);
    EXPECT_EQ(Cli("export - - -o " + Quote(dir / "f.vrm") + " " + usage).Status, 2);
  }
}

// `meta` changes what every reader sees, or nothing: duplicate members are set as one, a meta
// that readers would find differently is refused, and a VRM 1.0 result must hold what the format
// requires.
TEST(Cli, MetaSetsWhatEveryReaderSees) {
  test::TempDir dir;
  ASSERT_EQ(Cli("export - - -o " + Quote(dir / "a.vrm")).Status, 0);
  TVrm vrm;
  vrm.LoadFromFile(dir / "a.vrm");
  // Refers to the object inside the loaded document, so the pairs added next are part of what
  // SaveToFile writes.
  TJSONObject& meta = *vrm.Json().FindValue("extensions.VRM.meta")->AsObject();
  // AddPair adds a member beside one of the same name and does not replace it, which is how a
  // document with several titles can be made here.
  meta.AddPair("title", std::make_unique<TJSONString>("second"));
  meta.AddPair("title", std::make_unique<TJSONString>("third"));
  vrm.SaveToFile(dir / "titles.vrm");
  const CliRun titles = Cli("meta " + Quote(dir / "titles.vrm") + " --title New");
  ASSERT_EQ(titles.Status, 0) << titles.Err;
  vrm.LoadFromFile(dir / "titles.vrm");
  const TJSONObject& written = *vrm.Json().FindValue("extensions.VRM.meta")->AsObject();
  // Counts the members one by one. A lookup by name would find one title and could not show
  // whether others were left.
  std::size_t count = 0;
  for (std::size_t i = 0; i < written.Count(); ++i)
    if (written.Pairs(i).Name == "title") {
      ++count;
      EXPECT_EQ(written.Pairs(i).Value->AsString()->Value(), "New");
    }
  EXPECT_EQ(count, 1u);

  // Two meta objects: which one a reader takes is not ours to pick.
  vrm.LoadFromFile(dir / "a.vrm");
  // With two objects of the same name any change might go into the one that a given reader
  // ignores. The command therefore refuses and leaves the file alone, unlike with the titles,
  // where all the duplicates are replaced by one value.
  vrm.Json().FindValue("extensions.VRM")->AsObject()->AddPair("meta", ParseJSONValue("{}"));
  vrm.SaveToFile(dir / "metas.vrm");
  const Bytes before = test::ReadAll(dir / "metas.vrm");
  const CliRun metas = Cli("meta " + Quote(dir / "metas.vrm") + " --title New");
  EXPECT_EQ(metas.Status, 1);
  EXPECT_NE(metas.Err.find("has 2 members named \"meta\" in \"extensions.VRM\""), std::string::npos)
      << metas.Err;
  EXPECT_EQ(test::ReadAll(dir / "metas.vrm"), before);

  // A VRM 1.0 file without meta: a title alone would leave it without an author.
  ASSERT_EQ(Cli("export - - -o " + Quote(dir / "b.vrm") + " --format 1").Status, 0);
  vrm.LoadFromFile(dir / "b.vrm");
  vrm.Json().FindValue("extensions.VRMC_vrm")->AsObject()->RemovePair("meta");
  vrm.SaveToFile(dir / "bare.vrm");
  const CliRun bare = Cli("meta " + Quote(dir / "bare.vrm") + " --title New");
  // The check is made on the result and not on the options: the same --title is fine for a file
  // that already has authors.
  EXPECT_EQ(bare.Status, 1);
  EXPECT_NE(bare.Err.find("VRM 1.0 requires the meta member \"authors\""), std::string::npos)
      << bare.Err;
  const CliRun whole = Cli("meta " + Quote(dir / "bare.vrm") + " --title New --author Me");
  ASSERT_EQ(whole.Status, 0) << whole.Err;
  vrm.LoadFromFile(dir / "bare.vrm");
  // Name and author come from the options, while the licence URL is filled in by the command
  // because the format requires it. The slashes are escaped in the JSON text as this writer prints
  // it.
  EXPECT_EQ(vrm.Json().FindValue("extensions.VRMC_vrm.meta")->ToString(),
            R"({"name":"New","authors":["Me"],"licenseUrl":"https:\/\/vrm.dev\/licenses\/1.0\/"})");

  // Texts have a sane length.
  const CliRun longTitle =
      Cli("meta " + Quote(dir / "a.vrm") + " --title " + std::string(kMaxMetaTextBytes + 1, 'x'));
  // One byte over the limit is refused, and the last line of the test shows that 4096 itself
  // passes. The limit counts bytes, so a text outside ASCII reaches it with fewer characters.
  EXPECT_EQ(longTitle.Status, 2);
  EXPECT_NE(longTitle.Err.find("--title: the text is 4097 bytes, more than the 4096"),
            std::string::npos)
      << longTitle.Err;
  EXPECT_EQ(Cli("meta " + Quote(dir / "a.vrm") + " --title " + std::string(kMaxMetaTextBytes, 'x')).Status, 0);
}

// `render` says what it leaves out, and refuses what is over its budgets with the budget named.
TEST(Cli, RenderSaysWhatItLeavesOutAndRefusesWhatIsOverItsBudgets) {
  test::TempDir dir;
  ASSERT_EQ(Cli("export - - -o " + Quote(dir / "a.vrm")).Status, 0);
  TVrm vrm;
  vrm.LoadFromFile(dir / "a.vrm");
  TBytes huge;
  vrm.TryGetBufferView(1, huge);
  // In a PNG the width comes after 8 bytes of signature, 4 of length and 4 of chunk name, so at
  // byte 16, highest byte first. The checksum behind the header is not brought up to date, and the
  // message expected is still the one about the size.
  WriteUInt32BE(huge.data() + 16, 20000);  // the back picture's header: 20000 pixels wide
  vrm.TrySetBufferView(1, std::move(huge));
  vrm.SaveToFile(dir / "huge.vrm");
  const CliRun left = Cli("render " + Quote(dir / "huge.vrm") + " -o " + Quote(dir / "a.png") + " --size 32");
  // Leaving a picture out does not make the render fail: the status is 0 and the reason goes to
  // standard error, so a user sees why the side is missing.
  EXPECT_EQ(left.Status, 0) << left.Err;
  EXPECT_EQ(left.Err, "slabling-cli: " + (dir / "huge.vrm").string() +
                          ": image 1 is left out: The picture is 20000 x 512 pixels, more than "
                          "16384 on a side\n");

  // Ten thousand triangles over the whole screen.
  TGlb stacked;
  stacked.SetJson(std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(
      ParseJSONValue(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":0}],)"
                     R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
                     R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})")
          .release())));
  // Three corners of one triangle, with coordinates as 32-bit floats, far larger than the avatar.
  // All the ten thousand triangles are this same one.
  const float corners[] = {-100, -100, 0, 100, -100, 0, 0, 100, 0};
  TBytes positions(sizeof corners);
  std::memcpy(positions.data(), corners, sizeof corners);
  TBytes indices(30000 * 2, 0);
  // The indices are 16-bit with the low byte first. Only the low byte is set, to 0, 1, 2 over and
  // over, and the high one stays 0 from the start. Three indices make a triangle, so 30000 make
  // 10000.
  for (std::size_t i = 0; i < 30000; ++i) indices[2 * i] = std::uint8_t(i % 3);
  // The order matters: the positions become view 0 and the indices view 1, which is how the
  // accessors below name them.
  stacked.AddBufferView(std::move(positions));
  stacked.AddBufferView(std::move(indices));
  AddValue(stacked.Json(), "accessors", ParseJSONValue(
      R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
      R"({"bufferView":1,"componentType":5123,"count":30000,"type":"SCALAR"}])"));
  stacked.SaveToFile(dir / "stacked.glb");
  // One frame has 4096 * 4096 = 16777216 pixels, so the budget of 2147483648 is worth 128 full
  // frames, far fewer than the triangles stacked here. At size 64 all of them together cover at
  // most 4096 * 10000 = 40960000 pixels, and the same model is drawn.
  const CliRun refused = Cli("render " + Quote(dir / "stacked.glb") + " -o " + Quote(dir / "b.png") + " --size 4096");
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "slabling-cli: " + (dir / "stacked.glb").string() +
                             ": A frame of the model at 4096 x 4096 pixels would fill more than "
                             "2147483648 pixels, the renderer's budget\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.png"));
  EXPECT_EQ(Cli("render " + Quote(dir / "stacked.glb") + " -o " + Quote(dir / "c.png") + " --size 64").Status, 0);
}

TEST(Cli, ExportRefusesWhatTheWindowRefuses) {
  test::TempDir dir;
  TPngImage picture(TPngColorType::RGB, 8, 4, 4);
  picture.SaveToFile(dir / "p.png");
  // The copy is a perfectly good PNG, so it can be refused only for its name. The GIF is the
  // opposite case: the right ending on the wrong content.
  std::filesystem::copy_file(dir / "p.png", dir / "p.png.bak");
  std::filesystem::create_directory(dir / "folder.png");
  test::WriteAll(dir / "gif.png", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
  // Stands where the exports write to. Three bytes that are no model make it easy to see whether a
  // failed export touched it.
  test::WriteAll(dir / "old.vrm", {'o', 'l', 'd'});
  struct Case {
    std::string Front;
    std::string Message;
  };
  const Case cases[] = {
      {(dir / "p.png.bak").string(), "the file's name does not end in .png, .jpg, .jpeg or .webp"},
      {(dir / "folder.png").string(), "it is a folder, not a picture file"},
      {(dir / "gif.png").string(), "Not a PNG, JPEG or WebP file (its first bytes are none of their signatures)"},
      {(dir / "missing.png").string(),
       "cannot open '" + (dir / "missing.png").string() + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Front);
    const CliRun run = Cli("export " + Quote(c.Front) + " - -o " + Quote(dir / "old.vrm"));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "slabling-cli: " + c.Front + ": " + c.Message + "\n");
  }
  EXPECT_EQ(test::ReadAll(dir / "old.vrm"), (Bytes{'o', 'l', 'd'}));
  // The picture sides are blank and valid; only the directory for the output is missing. That
  // shows up when the file is created, hence status 1.
  EXPECT_EQ(Cli("export - - -o " + Quote(dir / "no" / "x.vrm")).Status, 1);
  // The last of these gives values that are each fine alone, but --max belongs to --position and
  // has no meaning with an eye height. x.vrm is a name without a directory, which does no harm as
  // nothing is written.
  for (const char* usage :
       {"export - -", "export - - -o x.vrm --position -1", "export - - -o x.vrm --max 0",
        "export - - -o x.vrm --eye-height 2.5", "export - - -o x.vrm --eye-height 1 --max 100"}) {
    SCOPED_TRACE(usage);
    EXPECT_EQ(Cli(usage).Status, 2);
  }
}

// What is there before a save and after it: its type, and for a device which one.
struct FileKind {
  // Type 0 stands for "nothing there", as no kind of file has it. Device stays 0 for all but
  // character devices.
  mode_t Type = 0;
  dev_t Device = 0;
  bool operator==(const FileKind&) const = default;
};

// lstat does not follow a link, so a link is reported as a link. With stat, a link replaced by a
// plain file could not be told from one that was written through.
FileKind KindOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return {};
  return {status.st_mode & S_IFMT, S_ISCHR(status.st_mode) ? status.st_rdev : 0};
}

// The text of a usage error as the program prints it, with the pointer to the help, for comparing
// the whole of standard error.
std::string UsageError(const std::string& message) {
  return "slabling-cli: " + message +
         "\nRun 'slabling-cli --help' for the commands and their options.\n";
}

// An output that is not a file is refused and left as it was, but a character device, which is
// written as it is; "-" is standard output; an input of the command is never the output.
TEST(Cli, OutputsThatAreNoFilesAreRefusedOrWrittenAsTheyAre) {
  test::TempDir dir;
  TPngImage picture(TPngColorType::RGB, 8, 40, 30);
  picture.FillColor(0, 128, 255);
  picture.SaveToFile(dir / "front.png");
  const Bytes front = test::ReadAll(dir / "front.png");
  const std::string frontName = (dir / "front.png").string();
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  // The target is relative and is resolved from the directory of the link, so the link leads to
  // the pipe beside it.
  std::filesystem::create_symlink("fifo", dir / "to-fifo");
  std::filesystem::create_directory(dir / "folder");
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketName = (dir / "socket").string();
  // The address has a small fixed array for the path. The check is for less than, not equal,
  // because the closing zero has to fit too, and it must come before the copy.
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketName.c_str());
  // Binding is what makes the socket appear as a file in the directory. It is closed only after
  // the checks, and closing does not remove that file.
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_symlink("/dev/null", dir / "to-null");
  test::WriteAll(dir / "real.vrm", {'o', 'l', 'd'});
  std::filesystem::create_symlink("real.vrm", dir / "to-real");
  // The same file under a second name. Comparing paths would not show that, so the command has to
  // compare the files themselves.
  std::filesystem::create_hard_link(dir / "front.png", dir / "hard.png");
  // The title and author are given so that a successful run prints nothing and Err can be compared
  // with an empty text.
  const std::string export_ = "export " + Quote(dir / "front.png") + " - --title T --author A -o ";
  const auto refused = [](const std::string& name, const std::string& what) {
    return "slabling-cli: " + name + ": cannot write '" + name + "': it is " + what +
           ", not a regular file\n";
  };
  const auto input = [&](const std::string& output) {
    return UsageError("-o: '" + output + "' is the same file as FRONT ('" + frontName +
                      "'), which the command reads: write to another file");
  };

  struct Case {
    std::string Output;
    int Status;
    std::string Err;
    bool ToStandardOutput = false;
  };
  const std::string folder = (dir / "folder").string();
  // The order matters in one place: the case through "to-real" writes real.vrm, and the one for
  // "-" compares standard output with it. The three last outputs are the front picture by its own
  // name, by a path with a "." in it and by a hard link; all are usage errors, found before
  // anything is written.
  const Case cases[] = {
      {(dir / "fifo").string(), 1, refused((dir / "fifo").string(), "a FIFO (a pipe)")},
      {(dir / "to-fifo").string(), 1, refused((dir / "to-fifo").string(), "a FIFO (a pipe)")},
      {socketName, 1, refused(socketName, "a socket")},
      {folder, 1, "slabling-cli: " + folder + ": cannot create '" + folder + "': it is a directory\n"},
      {"/dev/null", 0, ""},
      {"/dev/full", 1, "slabling-cli: /dev/full: cannot write '/dev/full': No space left on device\n"},
      {(dir / "to-null").string(), 0, ""},
      {(dir / "to-real").string(), 0, ""},
      {"-", 0, "", true},
      {frontName, 2, input(frontName)},
      {(dir.Path / "." / "front.png").string(), 2, input((dir.Path / "." / "front.png").string())},
      {(dir / "hard.png").string(), 2, input((dir / "hard.png").string())},
  };
  // Taken before the runs, to be compared afterwards. Writing by way of a new file and a rename
  // would replace the device with a plain file, for a user with the right to do so.
  const FileKind null = KindOf("/dev/null"), full = KindOf("/dev/full");
  ASSERT_EQ(null.Type, S_IFCHR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Output);
    const CliRun run = Cli(export_ + Quote(c.Output));
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Err, c.Err);
    if (c.ToStandardOutput)
      EXPECT_EQ(run.Out, test::Text(test::ReadAll(dir / "real.vrm")));  // the same bytes
    else
      EXPECT_EQ(run.Out, "");
  }
  // What was there is still there, and nothing else is.
  EXPECT_EQ(KindOf(dir / "fifo").Type, S_IFIFO);
  EXPECT_EQ(KindOf(dir / "to-fifo").Type, S_IFLNK);
  EXPECT_EQ(KindOf(dir / "socket").Type, S_IFSOCK);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
  // Compares the device number as well as the type, so another character device in its place would
  // be noticed.
  EXPECT_EQ(KindOf("/dev/null"), null);
  EXPECT_EQ(KindOf("/dev/full"), full);
  EXPECT_EQ(KindOf(dir / "to-null").Type, S_IFLNK);
  EXPECT_EQ(KindOf(dir / "to-real").Type, S_IFLNK);
  // The model went through the link into the file behind it: the link is still a link, and the
  // file now begins with a GLB's first four bytes.
  EXPECT_EQ(test::Text(test::ReadAll(dir / "real.vrm")).substr(0, 4), "glTF");
  EXPECT_EQ(test::ReadAll(dir / "front.png"), front);
  // Two names still share the picture. Had the output replaced one of them by a new file, the
  // count would have gone down to 1.
  EXPECT_EQ(std::filesystem::hard_link_count(dir / "front.png"), 2u);
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path)) {
    EXPECT_EQ(entry.path().filename().string().rfind(".slabling-", 0), std::string::npos);
    ++entries;
  }
  // front.png, hard.png, fifo, to-fifo, folder, socket, to-null, real.vrm and to-real. The names
  // are checked too, so that no temporary file of a refused or failed save stays behind.
  EXPECT_EQ(entries, 9u);
  ::close(socket);

  // A failed write to standard output says so.
  const std::string command = std::string(SLABLING_CLI) + " " + export_ + "- >/dev/full 2>" +
                              Quote(dir / "err");
  // Runs without the helper Cli, which sends standard output to a file and so cannot point it at a
  // device. The file "err" comes into being only now, after the entries have been counted.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(test::Text(test::ReadAll(dir / "err")),
            "slabling-cli: standard output: cannot write 'standard output': No space left on "
            "device\n");
}

// Every command that writes a file writes it to standard output for "-", and refuses to write
// over one of its inputs; writing FILE itself, as without -o, stays allowed.
TEST(Cli, EveryCommandWritesToStandardOutputAndNotOverItsInputs) {
  test::TempDir dir;
  const auto file = dir / "a.vrm";
  std::filesystem::copy_file(kSample, file);
  // 24 x 24 because the model is VRM 1.0, which takes square thumbnails only.
  TPngImage picture(TPngColorType::RGBA, 8, 24, 24);
  picture.FillColor(10, 20, 30);
  picture.SaveToFile(dir / "p.png");
  const Bytes pictureBytes = test::ReadAll(dir / "p.png");
  // Sets a thumbnail first, so that the cases with --extract have one to take out. The bytes of
  // the model are read after this, as the state that must not change.
  ASSERT_EQ(Cli("thumbnail " + Quote(file) + " " + Quote(dir / "p.png")).Status, 0);
  const Bytes vrm = test::ReadAll(file);
  const std::string f = Quote(file), p = Quote(dir / "p.png");
  const std::string fn = file.string(), pn = (dir / "p.png").string();

  struct Case {
    std::string Arguments;   // written to standard output
    std::string ToAFile;     // the same, written to dir / "out"
  };
  const std::string out = Quote(dir / "out");
  const Case written[] = {
      {"repack " + f + " -", "repack " + f + " " + out},
      {"texture " + f + " 1 -", "texture " + f + " 1 " + out},
      {"texture " + f + " 0 --replace " + p + " -o -",
       "texture " + f + " 0 --replace " + p + " -o " + out},
      {"meta " + f + " --title T -o -", "meta " + f + " --title T -o " + out},
      {"thumbnail " + f + " " + p + " -o -", "thumbnail " + f + " " + p + " -o " + out},
      {"thumbnail " + f + " --extract -", "thumbnail " + f + " --extract " + out},
      {"render " + f + " --size 32 -o -", "render " + f + " --size 32 -o " + out},
  };
  for (const Case& c : written) {
    SCOPED_TRACE(c.Arguments);
    const CliRun run = Cli(c.Arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The same work done once more into a file. The two results are compared byte for byte, so the
    // commands must also give the same output each time they run.
    ASSERT_EQ(Cli(c.ToAFile).Status, 0);
    EXPECT_FALSE(run.Out.empty());
    EXPECT_EQ(run.Out, test::Text(test::ReadAll(dir / "out")));
    // Removing the file returns true only if it was there, which confirms that the command wrote
    // it, and the next case starts without it.
    EXPECT_EQ(std::filesystem::remove(dir / "out"), true);
  }

  struct Refusal {
    std::string Arguments;
    std::string Err;
  };
  // The message names the option or argument that gave the output, then the input it collides
  // with, each by the path as typed. For a link the two paths differ although the file is one.
  const auto same = [](const std::string& option, const std::string& output,
                       const std::string& argument, const std::string& input) {
    return UsageError(option + ": '" + output + "' is the same file as " + argument + " ('" +
                      input + "'), which the command reads: write to another file");
  };
  std::filesystem::create_symlink("p.png", dir / "link.png");
  const std::string link = (dir / "link.png").string();
  // Where the same picture is given twice, as the front and for --blink, the front is the one
  // named. The other cases go through the further inputs, so an input left out of the comparison
  // would be found here by its picture being overwritten.
  const Refusal refusals[] = {
      {"texture " + f + " 1 " + f, same("OUT", fn, "FILE", fn)},
      {"texture " + f + " 0 --replace " + p + " -o " + p, same("-o", pn, "--replace", pn)},
      {"thumbnail " + f + " " + p + " -o " + Quote(link), same("-o", link, "PICTURE", pn)},
      {"thumbnail " + f + " --extract " + f, same("--extract", fn, "FILE", fn)},
      {"render " + f + " -o " + f, same("-o", fn, "FILE", fn)},
      {"export " + p + " - --blink " + p + " -o " + Quote(link), same("-o", link, "FRONT", pn)},
      {"export - " + p + " -o " + p, same("-o", pn, "BACK", pn)},
      {"export - - --thumbnail " + p + " -o " + p, same("-o", pn, "--thumbnail", pn)},
      {"export - - --mouth " + p + " -o " + p, same("-o", pn, "--mouth", pn)},
      {"export - - --expression happy=" + p + " -o " + p, same("-o", pn, "--expression happy", pn)},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.Arguments);
    const CliRun run = Cli(c.Arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, c.Err);
  }
  // Checked after all the refusals: neither the picture nor the model may have changed by a single
  // byte.
  EXPECT_EQ(test::ReadAll(dir / "p.png"), pictureBytes);
  EXPECT_EQ(test::ReadAll(file), vrm);

  // FILE as its own output, named or not, is written again.
  for (const std::string& arguments :
       {"repack " + f + " " + f, "meta " + f + " --title Again -o " + f,
        "meta " + f + " --title Again"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Cli(arguments).Status, 0);
  }
  TVrm again;
  again.LoadFromFile(file);
  EXPECT_EQ(again.Json().FindValue("extensions.VRMC_vrm.meta.name")->AsString()->Value(),
            "Again");
}

TEST(Cli, BadUsageExitsWith2) {
  // Covers no command, an unknown one, too few and too many arguments, and empty file names in
  // each place where one can stand. An empty name must be caught here, since opening it would give
  // a system error that names nothing.
  for (const char* arguments :
       {"", "info", "frobnicate x", "repack onlyone", "info a b", "repack a.vrm ''", "info ''",
        "export - '' -o x.vrm", "export - - -o ''", "meta a.vrm -o ''",
        "texture a.vrm 0 --replace ''", "thumbnail a.vrm --extract ''"}) {
    SCOPED_TRACE(arguments);
    const CliRun run = Cli(arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("slabling-cli: "), std::string::npos);
  }
  // Asking for help is no mistake, so it ends with 0, unlike the call without arguments above.
  EXPECT_EQ(Cli("--help").Status, 0);
}

}  // namespace
}  // namespace slabling
