// export --sway: the top of the picture on spring bones, following in either format; refused
// with a still picture, which has nothing to sway.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "gltf/UNodes.h"
#include "json/UJSONHelper.h"
#include "support/GlbBuilder.h"
#include "vrm/UVrm.h"

namespace slabling {
namespace {

// Runs the built command-line program through the shell, as a user would, and judges it by exit
// status, error text and the file it leaves. A table of option sets drives the main test: accepted
// ones are loaded back and searched for their springs, then exported again with the motion spelled
// out and compared byte for byte, while refused ones must leave no file. The help text is checked
// last.
struct TRun {
  int Status;
  std::string Err;
};

// Standard output is thrown away and standard error goes to a file in a directory of this call's
// own, so Err holds this run's messages alone. The options stand unquoted in the command so that
// the shell splits them into separate arguments.
TRun Export(const std::filesystem::path& output, const std::string& options) {
  test::TempDir dir;
  const std::string picture = std::string(SLABLING_TEST_DATA) + "/png/adwaita-rgba8.png";
  const std::string command = std::string(SLABLING_CLI) + " export '" + picture + "' - -o '" +
                              output.string() + "' --title Sway --author Me " + options +
                              " >/dev/null 2>'" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, so the code must be unpacked before it
  // can equal a Status of 2. A shell ended by a signal gives -1, which matches no case.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::Text(test::ReadAll(dir / "err"))};
}

TEST(CliSway, SwayMakesTheTopSwingInEitherFormatAndIsRefusedWithAStillPicture) {
  struct Case {
    const char* Options;
    int Status;
    const char* Springs;  // where the file's springs are; null: no file
    const char* SameAs;   // options that write the same bytes
    const char* Err;
  } const cases[] = {
      {"--sway", 0, "extensions.VRM.secondaryAnimation.boneGroups", "--sway --motion follow", ""},
      {"--sway --format 1", 0, "extensions.VRMC_springBone.springs",
       "--sway --format 1 --motion follow", ""},
      {"--sway --motion still", 2, nullptr, nullptr,
       "slabling-cli: --sway: does not go with --motion still\n"
       "Run 'slabling-cli --help' for the commands and their options.\n"},
      {"--sway --format 1 --motion still", 2, nullptr, nullptr,
       "slabling-cli: --sway: does not go with --motion still\n"
       "Run 'slabling-cli --help' for the commands and their options.\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options);
    const auto file = dir / "a.vrm";
    // The cases share one path: without this, the file of an accepted case would still be there
    // when a refused one checks that none was written.
    std::filesystem::remove(file);
    const TRun run = Export(file, c.Options);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Err, c.Err);
    ASSERT_EQ(std::filesystem::exists(file), c.Springs != nullptr);
    if (!c.Springs) continue;
    TVrm vrm;
    vrm.LoadFromFile(file);
    const TJSONValue* springs = vrm.Json().FindValue(c.Springs);
    ASSERT_NE(springs, nullptr);
    const TJSONValue& last = springs->AsArray()->Items(springs->AsArray()->Count() - 1);
    // VRM 0.x keeps a spring group's label in "comment", VRM 1.0 a spring's in "name"; whichever
    // is there must mark the last entry.
    EXPECT_EQ(last.FindValue("comment") ? last.GetValue<std::string>("comment")
                                        : last.GetValue<std::string>("name"),
              "Sway");
    // The panels follow the skeleton.
    for (std::int32_t i = 0; const TJSONObject* node = vrm.TableEntry("nodes", i); ++i)
      if (node->FindValue("name") && node->GetValue<std::string>("name") == "FrontPanel") {
        EXPECT_NE(node->Get("skin"), nullptr);
      }
    const auto same = dir / "b.vrm";
    // Equal bytes prove that --sway alone already selects the follow motion, and they need two
    // exports of the same input to come out identical.
    ASSERT_EQ(Export(same, c.SameAs).Status, 0);
    EXPECT_EQ(test::ReadAll(same), test::ReadAll(file));
  }
  // The help says it.
  const std::string help = dir / "help";
  ASSERT_EQ(std::system((std::string(SLABLING_CLI) + " export --help >'" + help + "'").c_str()), 0);
  const std::string text = test::Text(test::ReadAll(help));
  EXPECT_NE(text.find("--sway"), std::string::npos);
  EXPECT_NE(text.find("implies --motion follow (with --motion still it is refused)"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace slabling
