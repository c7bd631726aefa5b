#include "fake_sysfs.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

// Low byte first, as configuration space is laid out: 0x1E5A in 2 bytes becomes 5A 1E. The index
// is unchecked, so at + bytes must stay within b.
void Put(std::vector<uint8_t>& b, uint32_t at, uint32_t v, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

FakeSysfs::FakeSysfs() {
  std::string pattern = (fs::temp_directory_path() / "vrx-linux-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  dir_ = pattern;
  root_ = dir_ + "/devices";
  memory_ = dir_ + "/mem";
  home_ = dir_ + "/home";
  fs::create_directory(root_);
  fs::create_directory(home_);
  Write(memory_, std::vector<uint8_t>(kFakeMemorySize, 0x00));
}

FakeSysfs::~FakeSysfs() {
  std::error_code ignored;
  // The overload with an error code reports a file system error instead of throwing out of the
  // destructor.
  fs::remove_all(dir_, ignored);
}

void FakeSysfs::AddDevice(const std::string& address, uint32_t class_code, uint16_t device_id) {
  const std::string dir = Device(address);
  fs::create_directory(dir);
  char text[16];
  std::snprintf(text, sizeof text, "0x%06x\n", class_code);
  std::ofstream(dir + "/class") << text;

  std::vector<uint8_t> config(256, 0x00);
  Put(config, 0x00, kFakeVendor, 2);
  Put(config, 0x02, device_id, 2);
  Put(config, 0x04, kFakeCommand, 2);
  Put(config, 0x06, 0x0290, 2);
  Put(config, 0x08, class_code << 8, 4);  // revision 0, then the class code
  config[0x0C] = 0x08;                     // cache line size
  config[0x0D] = 0x20;                     // latency timer
  Put(config, 0x10, kFakeBar0, 4);
  Put(config, 0x14, kFakeBar1, 4);
  Put(config, 0x18, kFakeBar2, 4);
  Put(config, 0x30, kFakeRomBar, 4);
  config[0x3C] = 0x0B;
  Write(dir + "/config", config);
}

std::string FakeSysfs::AddAdapter(uint32_t rom_size) {
  char line[96];
  std::snprintf(line, sizeof line, "0x%016x 0x%016x 0x%016x\n", kFakeRomPhysical,
                kFakeRomPhysical + rom_size - 1, 0x46200);
  return AddAdapterWithRomLine(line);
}

std::string FakeSysfs::AddAdapterWithRomLine(const std::string& rom_line) {
  AddDevice("0000:00:02.0", 0x030000);
  const std::string dir = Device("0000:00:02.0");
  // Unused BARs read as zeros, as the kernel prints them.
  std::ofstream table(dir + "/resource");
  const char* zeros = "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";
  char line[96];
  std::snprintf(line, sizeof line, "0x%016x 0x%016x 0x%016x\n", kFakeBar2,
                kFakeBar2 + kRegisterFileSize - 1, 0x40200);
  table << zeros << zeros << line << zeros << zeros << zeros << rom_line;
  Write(dir + "/resource2", std::vector<uint8_t>(kRegisterFileSize, 0x00));
  Write(dir + "/resource1", std::vector<uint8_t>(kIoFileSize, 0x00));
  return dir;
}

std::vector<uint8_t> FakeSysfs::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FakeSysfs::Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// In place, so that a mapping of the file sees the change.
void FakeSysfs::Patch(const std::string& path, uint32_t offset, const std::vector<uint8_t>& bytes) {
  // Input and output together keep the existing contents, where output alone would truncate them;
  // the file must already exist.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t FakeSysfs::Word(const std::vector<uint8_t>& b, uint32_t at) {
  // The top byte is widened first because 0x80 or more shifted by 24 does not fit a signed int;
  // at() throws past the end.
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

}  // namespace vrx::test
