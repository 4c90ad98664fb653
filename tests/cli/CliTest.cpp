#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/GlbBuilder.h"

namespace slabling {
namespace {

struct CliRun {
  int Status;
  std::string Out;
  std::string Err;
};

CliRun Cli(const std::string& arguments) {
  test::TempDir dir;
  const std::string command = std::string(SLABLING_CLI) + " " + arguments + " >" +
                              (dir / "out").string() + " 2>" + (dir / "err").string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::Text(test::ReadAll(dir / "out")),
          test::Text(test::ReadAll(dir / "err"))};
}

std::string Quote(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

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

TEST(Cli, RepackWritesAFileThatLoadsTheSame) {
  test::TempDir dir;
  const auto file = std::filesystem::path(SLABLING_TEST_DATA) / "vrm-samples" /
                    "VRMC_materials_mtoon_UV_Animation_Test.vrm";
  ASSERT_EQ(Cli("repack " + Quote(file) + " " + Quote(dir / "a.vrm")).Status, 0);
  ASSERT_EQ(Cli("repack " + Quote(dir / "a.vrm") + " " + Quote(dir / "b.vrm")).Status, 0);
  EXPECT_EQ(test::ReadAll(dir / "a.vrm"), test::ReadAll(dir / "b.vrm"));
}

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
  EXPECT_FALSE(std::filesystem::exists(dir / "out.glb"));
}

TEST(Cli, BadUsageExitsWith2) {
  for (const char* arguments : {"", "info", "frobnicate x", "repack onlyone", "info a b"}) {
    SCOPED_TRACE(arguments);
    const CliRun run = Cli(arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("slabling-cli: "), std::string::npos);
  }
  EXPECT_EQ(Cli("--help").Status, 0);
}

}  // namespace
}  // namespace slabling
