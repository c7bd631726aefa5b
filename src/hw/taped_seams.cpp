#include "hw/taped_seams.h"

#include <cstring>
#include <vector>

namespace vrx {

using recording::Exchange;
using recording::Kind;

namespace {

Exchange Ask(Kind kind, uint32_t object) {
  Exchange e;
  e.kind = kind;
  e.object = object;
  return e;
}

// A stable digest of the bytes a compare was given: the recording keeps it
// in place of the bytes, which the stores of the same call hold anyway.
uint64_t DataHash(const uint8_t* data, uint32_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint32_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
  return hash;
}

}  // namespace

// --- windows ----------------------------------------------------------------

std::unique_ptr<MemoryWindow> TapedMapping(Tape& tape, Exchange& e,
                                           std::unique_ptr<MemoryWindow> inner,
                                           int present_result, int size_result) {
  if (e.result[present_result] == 0) return nullptr;
  return std::make_unique<TapedWindow>(tape, std::move(inner),
                                       static_cast<uint32_t>(e.result[size_result]));
}

uint8_t TapedWindow::Read8(uint32_t offset) {
  uint8_t byte = 0xFF;
  ReadBlock(offset, &byte, 1);
  return byte;
}

void TapedWindow::ReadBlock(uint32_t offset, uint8_t* out, uint32_t length) {
  if (length == 0) return;
  std::memset(out, 0xFF, length);
  Exchange e = Ask(Kind::kRead8, id_);
  e.arg[0] = offset;
  e.output = out;
  e.output_size = length;
  auto live = [&] {
    if (length == 1) out[0] = inner_->Read8(offset);
    else inner_->ReadBlock(offset, out, length);
  };
  tape_.Pass(e, live);
}

uint32_t TapedWindow::ReadWide(Kind kind, uint32_t offset) {
  Exchange e = Ask(kind, id_);
  e.arg[0] = offset;
  e.result[0] = kind == Kind::kRead16 ? 0xFFFFu : 0xFFFFFFFFu;
  auto live = [&] {
    e.result[0] = kind == Kind::kRead16 ? inner_->Read16(offset) : inner_->Read32(offset);
  };
  tape_.Pass(e, live);
  return static_cast<uint32_t>(e.result[0]);
}

uint16_t TapedWindow::Read16(uint32_t offset) {
  return static_cast<uint16_t>(ReadWide(Kind::kRead16, offset));
}
uint32_t TapedWindow::Read32(uint32_t offset) { return ReadWide(Kind::kRead32, offset); }

void TapedWindow::Write8(uint32_t offset, uint8_t value) {
  Exchange e = Ask(Kind::kWrite8, id_);
  e.arg[0] = offset;
  e.input = &value;
  e.input_size = 1;
  auto live = [&] { inner_->Write8(offset, value); };
  tape_.Pass(e, live);
}

void TapedWindow::WriteWide(Kind kind, uint32_t offset, uint32_t value) {
  Exchange e = Ask(kind, id_);
  e.arg[0] = offset;
  e.arg[1] = value;
  auto live = [&] {
    if (kind == Kind::kWrite16) inner_->Write16(offset, static_cast<uint16_t>(value));
    else inner_->Write32(offset, value);
  };
  tape_.Pass(e, live);
}

void TapedWindow::Write16(uint32_t offset, uint16_t value) { WriteWide(Kind::kWrite16, offset, value); }
void TapedWindow::Write32(uint32_t offset, uint32_t value) { WriteWide(Kind::kWrite32, offset, value); }

uint32_t TapedWindow::CountEqual(uint32_t offset, const uint8_t* data, uint32_t length) {
  Exchange e = Ask(Kind::kCountEqual, id_);
  e.arg[0] = offset;
  e.arg[1] = length;
  e.arg[2] = DataHash(data, length);
  auto live = [&] { e.result[0] = inner_->CountEqual(offset, data, length); };
  tape_.Pass(e, live);
  return static_cast<uint32_t>(e.result[0] > length ? length : e.result[0]);
}

// --- driver channels --------------------------------------------------------

bool TapedChannel::Control(uint32_t code, const void* in, uint32_t in_size, void* out,
                           uint32_t out_size, uint32_t* returned) {
  Exchange e = Ask(Kind::kControl, id_);
  e.arg[0] = code;
  e.arg[1] = out_size;
  e.input = static_cast<const uint8_t*>(in);
  e.input_size = in != nullptr ? in_size : 0;
  // The whole output buffer is written down: a caller may read past what
  // the driver said it returned.
  std::vector<uint8_t> answer(out != nullptr ? out_size : 0);
  if (!answer.empty()) std::memcpy(answer.data(), out, out_size);
  e.output = answer.data();
  e.output_size = static_cast<uint32_t>(answer.size());
  auto live = [&] {
    uint32_t got = 0;
    e.result[0] = inner_->Control(code, in, in_size, out, out_size, &got) ? 1 : 0;
    e.result[1] = got;
    if (!answer.empty()) std::memcpy(answer.data(), out, out_size);
  };
  const bool answered = tape_.Pass(e, live);
  if (answered && tape_.Replaying() && !answer.empty()) std::memcpy(out, answer.data(), e.output_size);
  if (returned != nullptr) *returned = static_cast<uint32_t>(e.result[1]);
  return e.result[0] != 0;
}

std::unique_ptr<MemoryWindow> TapedChannel::Memory(uint64_t address, uint32_t length) {
  Exchange e = Ask(Kind::kMemory, id_);
  e.arg[0] = address;
  e.arg[1] = length;
  std::unique_ptr<MemoryWindow> mapped;
  auto live = [&] {
    mapped = inner_->Memory(address, length);
    e.result[0] = mapped ? 1 : 0;
    e.result[1] = mapped ? mapped->Size() : 0;
  };
  tape_.Pass(e, live);
  return TapedMapping(tape_, e, std::move(mapped), 0, 1);
}

uint32_t TapedChannel::LastError() const {
  Exchange e = Ask(Kind::kLastError, id_);
  auto live = [&] { e.result[0] = inner_->LastError(); };
  tape_.Pass(e, live);
  return static_cast<uint32_t>(e.result[0]);
}

bool TapedChannel::StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                            uint32_t length, uint32_t code, const void* in, uint32_t in_size,
                            uint32_t out_size) {
  auto* taped = dynamic_cast<TapedWindow*>(&window);
  if (taped == nullptr) return false;
  // The run's bytes, then the settle request's input, as one input.
  std::vector<uint8_t> input(bytes, bytes + length);
  if (in != nullptr) {
    const auto* request = static_cast<const uint8_t*>(in);
    input.insert(input.end(), request, request + in_size);
  }
  Exchange e = Ask(Kind::kStoreRun, id_);
  e.arg[0] = taped->id();
  e.arg[1] = offset;
  e.arg[2] = code;
  e.arg[3] = out_size;
  e.arg[4] = length;
  e.input = input.data();
  e.input_size = static_cast<uint32_t>(input.size());
  auto live = [&] {
    e.result[0] = inner_->StoreRun(*taped->inner(), offset, bytes, length, code, in, in_size,
                                   out_size)
                      ? 1
                      : 0;
  };
  tape_.Pass(e, live);
  return e.result[0] != 0;
}

// --- ports ------------------------------------------------------------------

uint32_t TapedPorts::In(Kind kind, uint16_t port) {
  Exchange e = Ask(kind, id_);
  e.arg[0] = port;
  e.result[0] = kind == Kind::kIn8 ? 0xFFu : kind == Kind::kIn16 ? 0xFFFFu : 0xFFFFFFFFu;
  auto live = [&] {
    e.result[0] = kind == Kind::kIn8    ? inner_->In8(port)
                  : kind == Kind::kIn16 ? inner_->In16(port)
                                        : inner_->In32(port);
  };
  tape_.Pass(e, live);
  return static_cast<uint32_t>(e.result[0]);
}

void TapedPorts::Out(Kind kind, uint16_t port, uint32_t value) {
  Exchange e = Ask(kind, id_);
  e.arg[0] = port;
  e.arg[1] = value;
  auto live = [&] {
    if (kind == Kind::kOut8) inner_->Out8(port, static_cast<uint8_t>(value));
    else if (kind == Kind::kOut16) inner_->Out16(port, static_cast<uint16_t>(value));
    else inner_->Out32(port, value);
  };
  tape_.Pass(e, live);
}

uint8_t TapedPorts::In8(uint16_t port) { return static_cast<uint8_t>(In(Kind::kIn8, port)); }
uint16_t TapedPorts::In16(uint16_t port) { return static_cast<uint16_t>(In(Kind::kIn16, port)); }
uint32_t TapedPorts::In32(uint16_t port) { return In(Kind::kIn32, port); }
void TapedPorts::Out8(uint16_t port, uint8_t value) { Out(Kind::kOut8, port, value); }
void TapedPorts::Out16(uint16_t port, uint16_t value) { Out(Kind::kOut16, port, value); }
void TapedPorts::Out32(uint16_t port, uint32_t value) { Out(Kind::kOut32, port, value); }

// --- direct back ends -------------------------------------------------------

void TapedBackend::Pass(Exchange& e, int failed_result, uint32_t offset, LiveCall live) {
  auto counted = [&] {
    const uint32_t before = inner_->FailedAccesses();
    live();
    e.result[failed_result] = inner_->FailedAccesses() - before;
  };
  if (!tape_.Pass(e, counted)) return;
  failed_ += static_cast<uint32_t>(e.result[failed_result]);
  // Recording, the real back end noted them itself.
  if (tape_.Replaying())
    for (uint64_t i = 0; i < e.result[failed_result] && i < 8; ++i) refusals_.Note(false, 0, offset);
}

uint32_t TapedBackend::ReadRegister(unsigned bits, uint32_t offset) {
  Exchange e = Ask(Kind::kReadRegister, id_);
  e.arg[0] = bits;
  e.arg[1] = offset;
  auto live = [&] { e.result[0] = inner_->ReadRegister(bits, offset); };
  Pass(e, 1, offset, live);
  return static_cast<uint32_t>(e.result[0]);
}

void TapedBackend::WriteRegister(unsigned bits, uint32_t offset, uint32_t value) {
  Exchange e = Ask(Kind::kWriteRegister, id_);
  e.arg[0] = bits;
  e.arg[1] = offset;
  e.arg[2] = value;
  auto live = [&] { inner_->WriteRegister(bits, offset, value); };
  Pass(e, 0, offset, live);
}

uint32_t TapedBackend::ReadIo(unsigned bits, uint32_t offset) {
  Exchange e = Ask(Kind::kReadIo, id_);
  e.arg[0] = bits;
  e.arg[1] = offset;
  auto live = [&] { e.result[0] = inner_->ReadIo(bits, offset); };
  Pass(e, 1, offset, live);
  return static_cast<uint32_t>(e.result[0]);
}

void TapedBackend::WriteIo(unsigned bits, uint32_t offset, uint32_t value) {
  Exchange e = Ask(Kind::kWriteIo, id_);
  e.arg[0] = bits;
  e.arg[1] = offset;
  e.arg[2] = value;
  auto live = [&] { inner_->WriteIo(bits, offset, value); };
  Pass(e, 0, offset, live);
}

int16_t TapedBackend::ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) {
  Exchange e = Ask(Kind::kReadConfig, id_);
  e.arg[0] = bits;
  e.arg[1] = reg;
  e.result[0] = 1;  // refused, once the replay has diverged
  e.result[1] = out;
  auto live = [&] {
    uint32_t value = out;
    e.result[0] = static_cast<uint16_t>(inner_->ReadPciConfig(bits, reg, value));
    e.result[1] = value;
  };
  Pass(e, 2, reg, live);
  const auto status = static_cast<int16_t>(static_cast<uint16_t>(e.result[0]));
  if (status == 0) out = static_cast<uint32_t>(e.result[1]);
  return status;
}

int16_t TapedBackend::WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) {
  Exchange e = Ask(Kind::kWriteConfig, id_);
  e.arg[0] = bits;
  e.arg[1] = reg;
  e.arg[2] = value;
  e.result[0] = 1;
  auto live = [&] { e.result[0] = static_cast<uint16_t>(inner_->WritePciConfig(bits, reg, value)); };
  Pass(e, 1, reg, live);
  return static_cast<int16_t>(static_cast<uint16_t>(e.result[0]));
}

int16_t TapedBackend::PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value,
                                       uint8_t* out, uint32_t out_size) {
  Exchange e = Ask(Kind::kConfigRequest, id_);
  e.arg[0] = function;
  e.arg[1] = reg;
  e.arg[2] = value;
  e.arg[3] = out_size;
  e.result[0] = 1;
  e.output = out;
  e.output_size = out != nullptr ? out_size : 0;
  auto live = [&] {
    e.result[0] = static_cast<uint16_t>(inner_->PciConfigRequest(function, reg, value, out, out_size));
  };
  Pass(e, 1, reg, live);
  return static_cast<int16_t>(static_cast<uint16_t>(e.result[0]));
}

std::unique_ptr<MemoryWindow> TapedBackend::MapRom(uint32_t rom_base, uint32_t& address) {
  Exchange e = Ask(Kind::kMapRom, id_);
  e.arg[0] = rom_base;
  std::unique_ptr<MemoryWindow> mapped;
  auto live = [&] {
    uint32_t at = 0;
    mapped = inner_->MapRom(rom_base, at);
    e.result[0] = mapped ? 1 : 0;
    e.result[1] = at;
    e.result[2] = mapped ? mapped->Size() : 0;
  };
  Pass(e, 3, rom_base, live);
  address = static_cast<uint32_t>(e.result[1]);
  return TapedMapping(tape_, e, std::move(mapped), 0, 2);
}

void TapedBackend::StoreSettled(MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                                uint32_t length, uint32_t settle_offset) {
  auto* taped = dynamic_cast<TapedWindow*>(&window);
  if (taped == nullptr) return Backend::StoreSettled(window, offset, bytes, length, settle_offset);
  Exchange e = Ask(Kind::kStoreSettled, id_);
  e.arg[0] = taped->id();
  e.arg[1] = offset;
  e.arg[2] = settle_offset;
  e.input = bytes;
  e.input_size = length;
  auto live = [&] { inner_->StoreSettled(*taped->inner(), offset, bytes, length, settle_offset); };
  Pass(e, 0, settle_offset, live);
}

}  // namespace vrx
