/*
 * Makes each test its own directory under the system temp path and moves whole files in and out in
 * binary mode, so bytes come back exactly as they were written.
 */
#include "sim_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vrx::sim::testing {

ScratchDir::ScratchDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("vrxsim-") + info->test_suite_name() + "-" + info->name() + "-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  // Parameterized suites and tests carry a slash in their names, which would otherwise turn the
  // single directory name into nested ones.
  for (char& c : name)
    if (c == '/') c = '_';
  path_ = std::filesystem::temp_directory_path() / name;
  // Clears anything left under the same name, so the test starts empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

std::string ScratchDir::Write(const std::string& name, const std::string& text) const {
  std::filesystem::path p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

std::string ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> ScratchDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vrx::sim::testing
