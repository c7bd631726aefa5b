// The image integrity record: two copies of a file hash and of the sum's
// high byte, with balance bytes that make the whole image sum to H x 256.
#include "image/integrity.h"

#include <ctime>
#include <optional>

#include "core/text.h"
#include "image/image_view.h"
#include "platform/platform.h"

namespace vrx {
namespace {

constexpr uint32_t kRecordSize = 64;
constexpr uint32_t kDateOffset = 0x50;
constexpr uint32_t kDateLength = 16;

struct Digest {
  uint16_t sum = 0;
  uint32_t hash = 0;
};

Digest DigestOf(const uint8_t* image, uint32_t length) {
  Digest d;
  for (uint32_t i = 0; i < length; ++i) {
    d.sum = static_cast<uint16_t>(d.sum + image[i]);
    d.hash = HashStep(d.hash, image[i]);
  }
  return d;
}

// The stored copies of a record, as read back from an image.
struct StoredRecord {
  uint16_t sum_1 = 0;
  uint16_t sum_2 = 0;
  uint32_t hash_1 = 0;
  uint32_t hash_2 = 0;

  bool Matches(uint16_t sum, uint32_t hash) const {
    return (sum == sum_1 || sum == sum_2) && (hash == hash_1 || hash == hash_2);
  }
};

StoredRecord ReadRecord(const ImageView& view, uint32_t record) {
  StoredRecord r;
  uint8_t high_1 = 0, high_2 = 0;
  view.Byte(record + 9, high_1);
  view.Byte(record + 41, high_2);
  r.sum_1 = static_cast<uint16_t>(high_1 << 8);
  r.sum_2 = static_cast<uint16_t>(high_2 << 8);
  view.Dword(record + 0, r.hash_1);
  view.Dword(record + 32, r.hash_2);
  return r;
}

// Where the record lies, found through the unedited image's BIOS header;
// false when the header or a whole record would not fit in the buffer.
bool FindRecord(const uint8_t* image, uint32_t& record) {
  const ImageView view(image, kRomImageSize);
  uint16_t header = 0, offset = 0;
  if (!view.Word(0x48, header) || !view.Word(header + 14u, offset)) return false;
  if (!view.Contains(offset, kRecordSize)) return false;
  record = offset;
  return true;
}

void StampDate(Context& ctx, uint8_t* image) {
  const std::tm now = ctx.platform->LocalTime();
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &now);
  for (uint32_t i = 0; i < kDateLength; ++i)
    PutImageByte(image, kDateOffset + i, static_cast<uint8_t>(text[i]));
}

void ResetRecord(uint8_t* image, uint32_t record) {
  for (uint32_t k = 0; k < kRecordSize; k += 8) {
    PutImageDword(image, record + k, 0);
    PutImageDword(image, record + k + 4, 0xFFFFFFFFu);
  }
}

uint16_t Add16(uint32_t a, uint32_t b) { return static_cast<uint16_t>(a + b); }

// The sum high byte H must survive adding 2H and the balance bytes: H is
// guessed as the next high byte, and c is where the sum really ends up.
struct HighGuess {
  uint16_t high;
  uint16_t c;
};

HighGuess GuessHigh(uint16_t sum) {
  const uint16_t t = static_cast<uint16_t>(sum >> 8);
  const uint16_t high = static_cast<uint16_t>((t + 1) & 0xFF);
  return {high, static_cast<uint16_t>(t + (((sum & 0xFF) + 2u * high) >> 8) + 1)};
}

// The two balance bytes add the even amount that rounds the sum up to a
// multiple of 256 (the sum is even here).
uint16_t Balanced(uint16_t sum_with_high) {
  return Add16(sum_with_high, static_cast<uint16_t>(-sum_with_high) & 0xFE);
}

// Whether storing `high` lets the whole image sum to (high byte) x 256.
bool Balances(uint16_t sum, uint16_t high) {
  return Balanced(Add16(sum, 2u * high)) == ((high & 0xFF) << 8);
}

std::optional<uint16_t> BalancingHigh(uint16_t sum) {
  for (uint16_t high = 0; high < 256; ++high)
    if (Balances(sum, high)) return high;
  return std::nullopt;
}

// Clearing the first two bytes of both filler words takes their 0xFF bytes
// off the sum: the one freedom the record leaves besides H itself.
uint16_t ClearFillers(uint8_t* edited, uint32_t record, uint16_t sum) {
  for (uint32_t at : {record + 4, record + 5, record + 36, record + 37})
    sum = static_cast<uint16_t>(sum - edited[at]);
  PutImageWord(edited, record + 4, 0);
  PutImageWord(edited, record + 36, 0);
  return sum;
}

// The sum high byte to store, for `sum` taken with the hash copies and the
// parity bytes in; clears the fillers where that is needed and takes them
// off `sum`.
uint16_t ChooseHigh(uint8_t* edited, uint32_t record, bool record_covered, uint16_t& sum) {
  HighGuess guess = GuessHigh(sum);
  uint16_t high = guess.high;
  bool fillers_cleared = false;
  if (guess.high != (guess.c & 0xFF)) {
    if (guess.c >= 256) {
      sum = ClearFillers(edited, record, sum);
      fillers_cleared = true;
      guess = GuessHigh(sum);
    }
    high = guess.c;
  }
  // The guess misses where the sum sits at exactly 0xFF00: no H balances it
  // with the fillers intact. Then take an H that does, so that the edit
  // keeps a record that verifies. `sum` is the image's own only when the
  // whole record lies inside the covered bytes.
  if (record_covered && !Balances(sum, high)) {
    std::optional<uint16_t> balancing = BalancingHigh(sum);
    if (!balancing && !fillers_cleared) {
      sum = ClearFillers(edited, record, sum);
      balancing = BalancingHigh(sum);
    }
    if (balancing) high = *balancing;
  }

  return high;
}

}  // namespace

uint32_t HashStep(uint32_t h, uint8_t b) { return ((h << 1) | (h >> 31)) ^ b; }

RecordState CheckIntegrityRecord(const uint8_t* image, uint32_t length) {
  uint32_t record = 0;
  if (length > kRomImageSize || !FindRecord(image, record) || record == 0 ||
      record + kRecordSize > length)
    return RecordState::kNone;
  return IntegrityRecordIntact(image, length) ? RecordState::kIntact : RecordState::kDamaged;
}

bool PutImageByte(uint8_t* image, uint32_t offset, uint8_t value) {
  if (offset >= kRomImageSize) return false;
  image[offset] = value;
  return true;
}

bool PutImageWord(uint8_t* image, uint32_t offset, uint16_t value) {
  if (offset > kRomImageSize - 2) return false;
  image[offset] = static_cast<uint8_t>(value);
  image[offset + 1] = static_cast<uint8_t>(value >> 8);
  return true;
}

bool PutImageDword(uint8_t* image, uint32_t offset, uint32_t value) {
  if (offset > kRomImageSize - 4) return false;
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  return true;
}

bool IntegrityRecordIntact(const uint8_t* image, uint32_t length) {
  uint32_t record = 0;
  if (length > kRomImageSize || !FindRecord(image, record)) return false;
  const Digest digest = DigestOf(image, length);
  return ReadRecord(ImageView(image, kRomImageSize), record).Matches(digest.sum, digest.hash);
}

std::optional<uint16_t> UpdateIntegrityRecord(Context& ctx, const uint8_t* unedited,
                                              uint8_t* edited, uint32_t length, char* message) {
  uint32_t record = 0;
  // Only an intact original may be re-sealed: a damaged or foreign image
  // must not leave here with a fresh, valid-looking record.
  if (!IntegrityRecordIntact(unedited, length) || !FindRecord(unedited, record))
    return std::nullopt;

  ResetRecord(edited, record);
  StampDate(ctx, edited);

  const Digest fresh = DigestOf(edited, length);
  const uint32_t h = fresh.hash;
  PutImageDword(edited, record + 0, h);
  PutImageDword(edited, record + 32, h);

  uint16_t s = fresh.sum;
  for (int i = 0; i < 4; ++i) s = Add16(s, 2u * ((h >> (8 * i)) & 0xFF));

  if (s & 1) {
    PutImageByte(edited, record + 10, 1);
    PutImageByte(edited, record + 11, 2);
    s = Add16(s, 3);
  }

  const uint16_t high = ChooseHigh(edited, record, record + kRecordSize <= length, s);
  s = Add16(s, 2u * high);
  const uint8_t balance = static_cast<uint8_t>(((-s) & 0xFF) >> 1);
  PutImageByte(edited, record + 40, balance);
  PutImageByte(edited, record + 8, balance);
  PutImageByte(edited, record + 41, static_cast<uint8_t>(high));
  PutImageByte(edited, record + 9, static_cast<uint8_t>(high));

  const uint16_t rebuilt = DigestOf(edited, length).sum;
  const StoredRecord stored = ReadRecord(ImageView(edited, kRomImageSize), record);
  std::string report =
      Printf("\nChecksum:\t0x%04X             0x%04X             0x%04X", rebuilt, stored.sum_1,
             stored.sum_2);
  report += Printf("\nFileCRC:\t\t0x%08X    0x%08X    0x%08X\n", h, stored.hash_1, stored.hash_2);
  SetText(message, 1024, report);

  if (!stored.Matches(rebuilt, h)) return std::nullopt;
  return rebuilt;
}

}  // namespace vrx
