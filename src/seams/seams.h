// The seams through which the library reaches hardware. Real implementations
// speak Win32; the simulator implements the same interfaces from the
// hardware's side. Nothing above these interfaces knows which one runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vrx {

// A region of memory that an access driver mapped for the process (the ROM
// window, the 9x register aperture). Offsets are relative to the start of
// the region; an access outside [0, Size()) reads as all ones and a store
// there is dropped. A window may outlive the channel that produced it.
class MemoryWindow {
 public:
  virtual ~MemoryWindow() = default;
  virtual uint32_t Size() const = 0;
  virtual uint8_t Read8(uint32_t offset) = 0;
  virtual uint16_t Read16(uint32_t offset) = 0;
  virtual uint32_t Read32(uint32_t offset) = 0;
  virtual void Write8(uint32_t offset, uint8_t value) = 0;
  virtual void Write16(uint32_t offset, uint16_t value) = 0;
  virtual void Write32(uint32_t offset, uint32_t value) = 0;

  // Bulk helpers for the hot loops; the defaults go byte by byte.
  virtual void ReadBlock(uint32_t offset, uint8_t* out, uint32_t length);
  // Number of leading bytes of the window from `offset` equal to `data`.
  virtual uint32_t CountEqual(uint32_t offset, const uint8_t* data, uint32_t length);
};

// One open access driver: the shape of a device I/O-control request.
class DriverChannel {
 public:
  virtual ~DriverChannel() = default;
  // Sends `code` with `in_size` input bytes; the driver writes at most
  // `out_size` bytes to `out` and reports how many in `returned`.
  // Returns false when the driver refuses the request.
  virtual bool Control(uint32_t code, const void* in, uint32_t in_size, void* out,
                       uint32_t out_size, uint32_t* returned) = 0;
  // The memory that the driver mapped for the process at `address` (a
  // process address the driver returned). Null when nothing is mapped there.
  virtual std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) = 0;
  // The system error code of the last refused request (0 when unknown).
  virtual uint32_t LastError() const { return 0; }
  // A run of `length` byte stores into `window` from `offset` on, each
  // followed by the same request (code, input, output size), whose answer
  // nobody reads: a bus settle. A driver that can make the whole run in one
  // go, with every request of it accepted, does so and returns true; false
  // means it made none of it, and the caller makes the stores and requests
  // one by one. A real driver never takes the run: the default.
  virtual bool StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                        uint32_t length, uint32_t code, const void* in, uint32_t in_size,
                        uint32_t out_size) {
    (void)window; (void)offset; (void)bytes; (void)length;
    (void)code; (void)in; (void)in_size; (void)out_size;
    return false;
  }
};

// x86 port input and output (9x back end only). Ports are absolute.
class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual uint16_t In16(uint16_t port) = 0;
  virtual uint32_t In32(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  virtual void Out16(uint16_t port, uint16_t value) = 0;
  virtual void Out32(uint16_t port, uint32_t value) = 0;
};

}  // namespace vrx
