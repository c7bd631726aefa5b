// The image integrity record: two copies of a file hash and of the sum's
// high byte, with balance bytes that make the whole image sum to H x 256.
#include "image/integrity.h"

#include <ctime>

#include "core/text.h"
#include "image/image_view.h"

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

}  // namespace

uint32_t HashStep(uint32_t h, uint8_t b) { return ((h << 1) | (h >> 31)) ^ b; }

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

uint16_t UpdateIntegrityRecord(Context& ctx, const uint8_t* unedited, uint8_t* edited,
                               uint32_t length, char* message) {
  uint32_t record = 0;
  if (length > kRomImageSize || !FindRecord(unedited, record)) return 0;

  // Only an intact original may be re-sealed: a damaged or foreign image
  // must not leave here with a fresh, valid-looking record.
  const Digest original = DigestOf(unedited, length);
  if (!ReadRecord(ImageView(unedited, kRomImageSize), record).Matches(original.sum, original.hash))
    return 0;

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

  // The sum high byte H must survive adding 2H and the balance bytes.
  auto choose = [&](uint16_t sum, uint16_t& t, uint16_t& high, uint16_t& c) {
    t = static_cast<uint16_t>(sum >> 8);
    high = static_cast<uint16_t>((t + 1) & 0xFF);
    c = static_cast<uint16_t>(t + (((sum & 0xFF) + 2u * high) >> 8) + 1);
  };
  uint16_t t = 0, high = 0, c = 0;
  choose(s, t, high, c);
  if (high != (c & 0xFF)) {
    if (c >= 256) {
      for (uint32_t at : {record + 4, record + 5, record + 36, record + 37})
        s = static_cast<uint16_t>(s - edited[at]);
      PutImageWord(edited, record + 4, 0);
      PutImageWord(edited, record + 36, 0);
      choose(s, t, high, c);
    }
    high = c;
  }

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

  return stored.Matches(rebuilt, h) ? rebuilt : 0;
}

}  // namespace vrx
