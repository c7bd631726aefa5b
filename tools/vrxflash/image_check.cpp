#include "image_check.h"

#include <algorithm>

#include "core/rom_image.h"
#include "core/text.h"
#include "image/image_view.h"
#include "image/integrity.h"

namespace vrx::cli {
namespace {

constexpr uint32_t kPcirPointer = 0x18;
constexpr uint32_t kPcirFields = 8;  // the signature, the vendor and the device ID

uint8_t EightBitSum(const std::vector<uint8_t>& file, uint32_t length) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + file[i]);
  return sum;
}

// The PCI data structure the word at 0x18 points at; empty when it is there.
std::string PcirFault(const std::string& name, const std::vector<uint8_t>& file,
                      uint32_t length) {
  const ImageView view(file.data(), length);
  uint16_t pcir = 0;
  if (!view.Word(kPcirPointer, pcir) || !view.Contains(pcir, kPcirFields))
    return Printf("%s is not a ROM image: its PCI data structure (at 0x%04X, the word at 0x18) "
                  "lies outside its image",
                  name.c_str(), pcir);
  if (!std::equal(file.begin() + pcir, file.begin() + pcir + 4, "PCIR"))
    return Printf("%s is not a ROM image: its PCI data structure (at 0x%04X, the word at 0x18) "
                  "does not start with \"PCIR\"",
                  name.c_str(), pcir);
  return {};
}

}  // namespace

std::string ImageFault(const std::string& name, const std::vector<uint8_t>& file) {
  if (file.size() < 3 || file[0] != 0x55 || file[1] != 0xAA)
    return name + " is not a ROM image: it does not start with 55 AA";
  if (file[2] == 0) return name + " is not a ROM image: the length byte of its header is 0";
  const uint32_t length = file[2] * 512u;
  if (file.size() < length) return {};
  if (const uint8_t sum = EightBitSum(file, length); sum != 0)
    return Printf("%s is damaged: the 8-bit sum of its image (its first %u bytes) is 0x%02X, "
                  "not 0",
                  name.c_str(), static_cast<unsigned>(length), sum);
  if (std::string fault = PcirFault(name, file, length); !fault.empty()) return fault;
  // The record is found and checked in an image buffer, as the library
  // reads a file into one.
  std::vector<uint8_t> buffer(kRomImageSize, 0xFF);
  std::copy_n(file.begin(), std::min<std::size_t>(file.size(), kRomImageSize), buffer.begin());
  if (CheckIntegrityRecord(buffer.data(), length) == RecordState::kDamaged)
    return name + " is damaged: its integrity record does not hold the byte sum and file hash "
                  "of its image";
  return {};
}

}  // namespace vrx::cli
