// Builds integrity records for test images from the record's format alone:
// the file hash over the image with the record's hash fields cleared, and a
// sum high byte and balance byte found by search so that the image sums to
// (high byte) x 256. Independent of the library's rebuild.
#pragma once

#include <cstdint>
#include <vector>

namespace vrx::test {

uint32_t FormatHash(const uint8_t* image, uint32_t length);
uint16_t FormatSum(const uint8_t* image, uint32_t length);

// Image offset of the record, from the word at 0x48 and header word 14.
uint32_t RecordOffset(const std::vector<uint8_t>& image);

// Resets the record fields to their cleared state (hash 0, fillers all ones).
void ClearRecord(std::vector<uint8_t>& image, uint32_t record);

// Writes a valid record (both copies) for the first `length` bytes.
// False when no sum byte / balance byte pair can make the sum come out.
bool StampIntegrityRecord(std::vector<uint8_t>& image, uint32_t length);

// Tunes `image` so that the sum a rebuild of its record starts from comes to
// `target`: the sum of the first `length` bytes with the record cleared,
// `date` (16 characters) at 0x50 and both hash copies written, before the
// parity bytes and the sum byte are added. It sets 160 pairs of equal bytes
// 32 apart, 64 bytes from pair to pair from `pairs_at` on (equal bytes 32
// apart cancel in the hash), and for the parity the byte at `parity_at`;
// all of them must lie inside `length` and outside the record.
void TuneRebuildSum(std::vector<uint8_t>& image, uint32_t length, const char* date,
                    uint16_t target, uint32_t pairs_at, uint32_t parity_at);

// A small well-formed image of `length` bytes (a multiple of 512) in a
// 128 KiB buffer: signature, length byte, BIOS header at 0x100 whose word 14
// points at the record at `record`.
std::vector<uint8_t> MinimalImage(uint32_t length, uint32_t record = 0x200);

}  // namespace vrx::test
