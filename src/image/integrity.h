#pragma once

#include <cstdint>
#include <optional>

#include "core/context.h"

namespace vrx {

uint32_t HashStep(uint32_t h, uint8_t b);

// What the integrity record of an image (128 KiB buffer) says of its first
// `length` bytes. An image whose BIOS header names no record (word 14 is 0),
// or names one that does not lie inside the image, has none to go by.
enum class RecordState { kNone, kIntact, kDamaged };
RecordState CheckIntegrityRecord(const uint8_t* image, uint32_t length);

// Whether the record of `image` (128 KiB buffer) matches the byte sum and
// the file hash of its first `length` bytes, as an edit requires.
bool IntegrityRecordIntact(const uint8_t* image, uint32_t length);

// Rebuilds the integrity record of `edited` (128 KiB buffer) after proving
// the record of `unedited` intact. Returns the rebuilt 16-bit sum when the
// rebuilt record verifies (a sum of 0 is as good as any other), nothing
// otherwise. `message` (1024 bytes) receives the report when the rebuild ran.
std::optional<uint16_t> UpdateIntegrityRecord(Context& ctx, const uint8_t* unedited, uint8_t* edited,
                               uint32_t length, char* message);

// Image writers; false when the write would fall outside the buffer.
bool PutImageByte(uint8_t* image, uint32_t offset, uint8_t value);
bool PutImageWord(uint8_t* image, uint32_t offset, uint16_t value);
bool PutImageDword(uint8_t* image, uint32_t offset, uint32_t value);

}  // namespace vrx
