// The manual's examples, word for word, with the built vrxflash on the
// build tree's samples, with a staged install's vrxflash on the samples it
// installed, and with the built vrxflash on the checkout's own samples; no
// run changes a file of the sample folder it used.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

struct Manual {
  std::string samples;  // the value the examples give S
  std::vector<std::string> examples;
};

Manual ReadExamples() {
  std::ifstream in(VRX_SOURCE_DIR "/docs/vrxflash.md");
  Manual m;
  bool in_examples = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) in_examples = line == "## EXAMPLES";
    if (!in_examples) continue;
    if (line.starts_with("    S=")) m.samples = line.substr(6);
    if (line.starts_with("    vrxflash ")) m.examples.push_back(line.substr(4));
  }
  return m;
}

// Every file of a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> Contents(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().string()] = CliBoard::ReadFile(e.path().string());
  return files;
}

// Runs each example in a fresh folder of `scratch` through the shell, with
// `bin` first on PATH and S set to `samples`.
void RunExamples(const Manual& m, const std::string& bin, const std::string& samples,
                 const std::string& scratch, const std::string& tree) {
  ASSERT_TRUE(fs::is_regular_file(samples + "/boards/st-m25p10.board")) << tree << ": " << samples;
  const auto before = Contents(samples);
  int n = 0;
  for (const std::string& example : m.examples) {
    const std::string dir = scratch + "/" + std::to_string(++n);
    fs::create_directories(dir);
    const std::string command =
        "cd " + ShellQuoted(dir) +
        " && env -u VRXVBIOS_BACKEND -u VRXVBIOS_SIM -u VRXVBIOS_HOME PATH=" + ShellQuoted(bin) +
        ":\"$PATH\" S=" + ShellQuoted(samples) + " sh -c " + ShellQuoted(example) +
        " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    std::ifstream err(dir + "/err.txt");
    const std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << tree << ": " << example << "\n" << errors;
  }
  EXPECT_TRUE(Contents(samples) == before) << tree << ": the examples changed " << samples;
}

TEST(VrxflashManual, EveryExampleRunsInTheBuildAndInstalledTrees) {
  const Manual m = ReadExamples();
  ASSERT_GE(m.examples.size(), 8u);
  ASSERT_EQ(m.samples, "/usr/share/vrxvbios") << "the installed package's sample folder";
  CliBoard scratch(SampleImage("sample-7a10.rom"));

  RunExamples(m, VRX_BINARY_DIR, VRX_BINARY_DIR "/data", scratch.Path("build"), "build tree");

  const std::string stage = scratch.Path("stage");
  const std::string install = "DESTDIR=" + ShellQuoted(stage) + " " +
                              ShellQuoted(VRX_CMAKE_COMMAND) + " --install " +
                              ShellQuoted(VRX_BINARY_DIR) + " --prefix /usr >" +
                              ShellQuoted(scratch.Path("install.log")) + " 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << "cmake --install failed";
  RunExamples(m, stage + "/usr/bin", stage + m.samples, scratch.Path("installed"),
              "staged install");

  RunExamples(m, VRX_BINARY_DIR, VRX_SOURCE_DIR "/data", scratch.Path("checkout"), "checkout");
}

}  // namespace
}  // namespace vrx::test
