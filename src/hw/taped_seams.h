// The seams of hw/seams.h and hw/backend.h passed through a tape. Recording,
// each holds the real object and writes down every exchange with it;
// replaying, it holds nothing and every answer comes from the tape. Until a
// replay diverges, the library cannot tell the two apart; after that every
// read answers all ones, every request is refused and nothing is stored.
#pragma once

#include <cstdint>
#include <memory>

#include "seams/backend.h"
#include "core/refusal_log.h"
#include "seams/seams.h"
#include "hw/tape.h"

namespace vrx {

class TapedWindow : public MemoryWindow {
 public:
  TapedWindow(Tape& tape, std::unique_ptr<MemoryWindow> inner, uint32_t size)
      : tape_(tape), inner_(std::move(inner)), id_(tape.NewObject()), size_(size) {}
  uint32_t Size() const override { return size_; }
  uint8_t Read8(uint32_t offset) override;
  uint16_t Read16(uint32_t offset) override;
  uint32_t Read32(uint32_t offset) override;
  void Write8(uint32_t offset, uint8_t value) override;
  void Write16(uint32_t offset, uint16_t value) override;
  void Write32(uint32_t offset, uint32_t value) override;
  void ReadBlock(uint32_t offset, uint8_t* out, uint32_t length) override;
  uint32_t CountEqual(uint32_t offset, const uint8_t* data, uint32_t length) override;

  uint32_t id() const { return id_; }
  MemoryWindow* inner() { return inner_.get(); }

 private:
  uint32_t ReadWide(recording::Kind kind, uint32_t offset);
  void WriteWide(recording::Kind kind, uint32_t offset, uint32_t value);

  Tape& tape_;
  std::unique_ptr<MemoryWindow> inner_;
  uint32_t id_;
  uint32_t size_;
};

// The window a mapping exchange answered: null when none was mapped.
std::unique_ptr<MemoryWindow> TapedMapping(Tape& tape, recording::Exchange& e,
                                           std::unique_ptr<MemoryWindow> inner,
                                           int present_result, int size_result);

class TapedChannel : public DriverChannel {
 public:
  TapedChannel(Tape& tape, std::unique_ptr<DriverChannel> inner)
      : tape_(tape), inner_(std::move(inner)), id_(tape.NewObject()) {}
  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override;
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) override;
  uint32_t LastError() const override;
  bool StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes, uint32_t length,
                uint32_t code, const void* in, uint32_t in_size, uint32_t out_size) override;

 private:
  Tape& tape_;
  std::unique_ptr<DriverChannel> inner_;
  uint32_t id_;
};

class TapedPorts : public PortIo {
 public:
  TapedPorts(Tape& tape, PortIo* inner) : tape_(tape), inner_(inner), id_(tape.NewObject()) {}
  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  uint32_t In32(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  void Out32(uint16_t port, uint32_t value) override;

 private:
  uint32_t In(recording::Kind kind, uint16_t port);
  void Out(recording::Kind kind, uint16_t port, uint32_t value);

  Tape& tape_;
  PortIo* inner_;
  uint32_t id_;
};

// A back end that reaches the adapter without an access driver. The
// accesses it counts as failed are written down with each exchange, so a
// replay fails the same accesses and notes them in the same log.
class TapedBackend : public Backend {
 public:
  TapedBackend(Tape& tape, std::unique_ptr<Backend> inner, RefusalLog& refusals)
      : tape_(tape), inner_(std::move(inner)), refusals_(refusals), id_(tape.NewObject()) {}
  uint32_t ReadRegister(unsigned bits, uint32_t offset) override;
  void WriteRegister(unsigned bits, uint32_t offset, uint32_t value) override;
  uint32_t ReadIo(unsigned bits, uint32_t offset) override;
  void WriteIo(unsigned bits, uint32_t offset, uint32_t value) override;
  int16_t ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) override;
  int16_t WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) override;
  int16_t PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value, uint8_t* out,
                           uint32_t out_size) override;
  std::unique_ptr<MemoryWindow> MapRom(uint32_t rom_base, uint32_t& address) override;
  void StoreSettled(MemoryWindow& window, uint32_t offset, const uint8_t* bytes, uint32_t length,
                    uint32_t settle_offset) override;
  uint32_t FailedAccesses() const override { return failed_; }

 private:
  // Passes `e`, whose result `failed_result` receives the accesses the
  // real back end failed during `live`; notes them as `offset`'s.
  void Pass(recording::Exchange& e, int failed_result, uint32_t offset, LiveCall live);

  Tape& tape_;
  std::unique_ptr<Backend> inner_;
  RefusalLog& refusals_;
  uint32_t id_;
  uint32_t failed_ = 0;
};

}  // namespace vrx
