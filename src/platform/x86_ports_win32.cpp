// Port I/O for the 9x back end: the x86 in/out instructions, executed in
// the caller's privilege level (the 9x family lets applications do this).
#include "platform/win32_ports.h"

namespace vrx {

#if defined(__i386__)
namespace {

class X86PortIo : public PortIo {
 public:
  uint8_t In8(uint16_t port) override {
    uint8_t v;
    __asm__ __volatile__("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
  }
  uint16_t In16(uint16_t port) override {
    uint16_t v;
    __asm__ __volatile__("inw %1, %0" : "=a"(v) : "Nd"(port));
    return v;
  }
  uint32_t In32(uint16_t port) override {
    uint32_t v;
    __asm__ __volatile__("inl %1, %0" : "=a"(v) : "Nd"(port));
    return v;
  }
  void Out8(uint16_t port, uint8_t v) override {
    __asm__ __volatile__("outb %0, %1" : : "a"(v), "Nd"(port));
  }
  void Out16(uint16_t port, uint16_t v) override {
    __asm__ __volatile__("outw %0, %1" : : "a"(v), "Nd"(port));
  }
  void Out32(uint16_t port, uint32_t v) override {
    __asm__ __volatile__("outl %0, %1" : : "a"(v), "Nd"(port));
  }
};

}  // namespace

PortIo* X86Ports() {
  static X86PortIo ports;
  return &ports;
}
#else
PortIo* X86Ports() { return nullptr; }
#endif

}  // namespace vrx
