// Small pieces the simulator tests share: a ROM device that behaves like
// plain RAM and records what the controller and the adapter told it, a
// scratch directory, and little-endian buffer helpers.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/adapter.h"
#include "sim/board_file.h"
#include "sim/rom_device.h"

namespace vrx::sim::testing {

// 128 KiB of RAM behind the window: every store lands.
class RamRom : public RomDevice {
 public:
  explicit RamRom(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {
    bytes_.resize(0x20000, 0xFF);
  }
  uint8_t WindowRead(uint32_t offset) override { return offset < bytes_.size() ? bytes_[offset] : 0xFF; }
  void WindowWrite(uint32_t offset, uint8_t value) override {
    if (offset < bytes_.size()) bytes_[offset] = value;
  }
  uint32_t ReadControllerRegister(uint32_t offset) override {
    return offset == 0x1C0 ? control_ : opcode_;
  }
  void WriteControllerRegister(uint32_t offset, uint32_t value) override {
    controller_writes.emplace_back(offset, value);
    (offset == 0x1C0 ? control_ : opcode_) = value;
  }
  void SetSerialCommandsEnabled(bool enabled) override { serial_enabled.push_back(enabled); }
  bool is_serial() const override { return true; }
  std::vector<uint8_t> Contents() const override { return bytes_; }

  std::vector<std::pair<uint32_t, uint32_t>> controller_writes;
  std::vector<bool> serial_enabled;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t control_ = 0;
  uint32_t opcode_ = 0;
};

// A ROM image that starts with the expansion-ROM signature and a marker.
inline std::vector<uint8_t> SignedRom() {
  std::vector<uint8_t> rom(0x20000, 0xFF);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = 0x40;
  rom[0x1FFFF] = 0x5A;
  return rom;
}

// An adapter with a virtual clock and a RAM ROM; `rom` observes the device.
struct TestAdapter {
  explicit TestAdapter(BoardConfig board = {}, std::vector<uint8_t> contents = SignedRom()) {
    board.clock_virtual = true;
    adapter = std::make_shared<Adapter>(board, nullptr);
    auto device = std::make_unique<RamRom>(std::move(contents));
    rom = device.get();
    adapter->AttachRom(std::move(device));
  }
  std::shared_ptr<Adapter> adapter;
  RamRom* rom = nullptr;
};

// A fresh directory per test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string Write(const std::string& name, const std::string& text) const;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> Read(const std::string& name) const;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Words laid out little-endian, one after the other.
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, std::size_t size = 0) {
  std::vector<uint8_t> b(std::max(size, words.size() * 4), 0);
  std::size_t at = 0;
  for (uint32_t w : words) {
    Put32(b, at, w);
    at += 4;
  }
  return b;
}

}  // namespace vrx::sim::testing
