// Whether an image is whole and sound: its 55 AA signature, whether the file
// or ROM holds every byte its header's length byte gives, the 8-bit sum of
// those bytes (0 in a sound image) and its integrity record. vrxflash's
// info, detect, verify, map and tables and the web page show the same
// judgement, as warning lines and as JSON members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vrx {

struct ImageDamage {
  bool signature = true;     // starts with 55 AA
  uint32_t length = 0;       // the header's length byte x 512
  std::size_t held = 0;      // bytes the file or ROM holds
  bool cut = false;          // holds fewer than `length`
  // Judged only over a whole image with its signature.
  std::optional<uint8_t> checksum_sum;  // the 8-bit sum of `length` bytes
  std::optional<bool> integrity_ok;     // empty: no record (header word 14 is 0)

  bool ChecksumWrong() const { return checksum_sum && *checksum_sum != 0; }
  bool IntegrityBroken() const { return integrity_ok && !*integrity_ok; }
  bool Damaged() const { return !signature || cut || ChecksumWrong() || IntegrityBroken(); }
};

ImageDamage JudgeImage(const uint8_t* bytes, std::size_t size);

// One line for each fault, each starting with `what` ("the ROM's image",
// "image.rom"); empty for a sound image.
std::string DamageLines(const ImageDamage& damage, const std::string& what);
// The same lines, each marked "warning: ", as vrxflash and the page show them.
std::string DamageWarnings(const ImageDamage& d, const std::string& what);

// The JSON members of the judgement, the same for every command:
// "image_damage" (the faults: "signature", "cut", "checksum", "integrity"),
// "checksum_ok", "checksum_sum", "integrity_ok" (null when not judged) and
// "cut".
std::string DamageJson(const ImageDamage& damage);
// The members when no image could be looked at: every one null.
std::string UnjudgedDamageJson();

}  // namespace vrx
