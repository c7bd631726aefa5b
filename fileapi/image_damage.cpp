/*
 * Judges an image in stages and words the result as text lines or JSON. JudgeImage stops at the
 * first fact that makes the later ones meaningless: without a signature the length byte means
 * nothing, and a cut image has no full sum. What was not judged stays an empty optional, which the
 * text functions pass over and DamageJson writes as null.
 */
#include "image_damage.h"

#include <algorithm>
#include <vector>

#include "core/rom_image.h"
#include "core/text.h"
#include "image/integrity.h"

namespace vrx {
namespace {

constexpr uint32_t kBiosHeaderPointer = 0x48;
constexpr uint32_t kIntegrityPointer = 14;

uint16_t WordAt(const std::vector<uint8_t>& image, uint32_t offset) {
  // A word that does not fit reads as 0, which CarriesRecord takes for a missing pointer, so a
  // header near the end causes no read past the buffer.
  if (offset + 1 >= image.size()) return 0;
  return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}

// An image carries a record when its BIOS header points at one; the
// library's edit then insists that it verifies.
bool CarriesRecord(const std::vector<uint8_t>& image) {
  const uint16_t header = WordAt(image, kBiosHeaderPointer);
  return header != 0 && WordAt(image, header + kIntegrityPointer) != 0;
}

const char* Json(const std::optional<bool>& value) {
  if (!value) return "null";
  return *value ? "true" : "false";
}

// The 8-bit sum of `length` bytes, in a loop of its own: the fuzz build
// leaves this walk out of its coverage (fuzz/coverage_ignorelist.txt).
uint8_t ByteSum(const uint8_t* bytes, uint32_t length) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

}  // namespace

ImageDamage JudgeImage(const uint8_t* bytes, std::size_t size) {
  ImageDamage d;
  d.held = size;
  d.signature = size >= 2 && bytes[0] == 0x55 && bytes[1] == 0xAA;
  if (!d.signature) return d;
  // A length byte of 128 gives 65536 bytes.
  d.length = size >= 3 ? bytes[2] * 512u : 0;
  d.cut = size < d.length;
  // Past this test d.length <= size <= kRomImageSize, so the copy and the sum below stay inside
  // the buffer.
  if (d.cut || size > kRomImageSize) return d;

  // The library's record check reads from a buffer of the largest image.
  std::vector<uint8_t> image(kRomImageSize, 0xFF);
  std::copy(bytes, bytes + size, image.begin());
  // Sums the length the header gives, not the file's size: bytes held after the image do not
  // count.
  d.checksum_sum = ByteSum(image.data(), d.length);
  // Without a record integrity_ok stays empty, so an image that carries none is not reported as
  // broken.
  if (CarriesRecord(image)) d.integrity_ok = IntegrityRecordIntact(image.data(), d.length);
  return d;
}

std::string DamageLines(const ImageDamage& d, const std::string& what) {
  std::string out;
  if (!d.signature) out += what + " is damaged: it does not start with 55 AA, so it holds no image\n";
  if (d.cut)
    out += Printf("%s is cut: it holds %zu of the %u bytes its header gives\n", what.c_str(),
                  d.held, d.length);
  if (d.ChecksumWrong())
    out += Printf("%s has a wrong checksum: its %u bytes sum to 0x%02X, not 0x00 (modulo 256)\n",
                  what.c_str(), d.length, *d.checksum_sum);
  if (d.IntegrityBroken())
    out += what + " has an integrity record that does not verify: its byte sum or file hash is "
                  "not the one the record holds\n";
  return out;
}

std::string DamageWarnings(const ImageDamage& d, const std::string& what) {
  const std::string lines = DamageLines(d, what);
  std::string out;
  // Each line from DamageLines ends in a newline, so find succeeds on each pass and end + 1 starts
  // the next line.
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at);
    out += "warning: " + lines.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return out;
}

std::string DamageJson(const ImageDamage& d) {
  std::string faults;
  const auto add = [&](bool fault, const char* word) {
    if (!fault) return;
    // The first word gets no comma before it. In a result of JudgeImage only checksum and
    // integrity can occur together.
    faults += (faults.empty() ? "\"" : ",\"") + std::string(word) + "\"";
  };
  add(!d.signature, "signature");
  add(d.cut, "cut");
  add(d.ChecksumWrong(), "checksum");
  add(d.IntegrityBroken(), "integrity");
  const std::optional<bool> checksum_ok =
      d.checksum_sum ? std::optional<bool>(*d.checksum_sum == 0) : std::nullopt;
  const std::string sum = d.checksum_sum ? std::to_string(*d.checksum_sum) : "null";
  return Printf("\"image_damage\":[%s],\"checksum_ok\":%s,\"checksum_sum\":%s,"
                "\"integrity_ok\":%s,\"cut\":%s",
                faults.c_str(), Json(checksum_ok), sum.c_str(), Json(d.integrity_ok),
                d.cut ? "true" : "false");
}

std::string UnjudgedDamageJson() {
  return "\"image_damage\":null,\"checksum_ok\":null,\"checksum_sum\":null,"
         "\"integrity_ok\":null,\"cut\":null";
}

}  // namespace vrx
