#include "core/changed_ranges.h"

#include <algorithm>

#include "core/text.h"

namespace vrx {

namespace {

std::string ByteCount(uint32_t n) {
  return Printf("%u byte%s", static_cast<unsigned>(n), n == 1 ? "" : "s");
}

}  // namespace

void ChangedRanges::AddByte(uint32_t offset) {
  ++bytes;
  const bool extends = ranges != 0 && last_byte + 1 == offset;
  last_byte = offset;
  if (extends) {
    if (ranges <= kNamed) named[ranges - 1].last = offset;
    return;
  }
  if (ranges < kNamed) named[ranges] = {offset, offset};
  ++ranges;
}

void ChangedRanges::Add(const ChangedRanges& other) {
  for (uint32_t i = 0; i < std::min(other.ranges, kNamed); ++i)
    for (uint32_t at = other.named[i].first; at <= other.named[i].last; ++at) AddByte(at);
  // What the other list only counted is counted here too.
  if (other.ranges > kNamed) {
    uint32_t named_bytes = 0;
    for (const Range& r : other.named) named_bytes += r.last - r.first + 1;
    ranges += other.ranges - kNamed;
    bytes += other.bytes - named_bytes;
  }
}

std::string ChangedRanges::Text() const {
  std::string text;
  for (uint32_t i = 0; i < std::min(ranges, kNamed); ++i) {
    if (i) text += ", ";
    const Range& r = named[i];
    text += Printf("0x%X-0x%X (%s)", static_cast<unsigned>(r.first), static_cast<unsigned>(r.last),
                   ByteCount(r.last - r.first + 1).c_str());
  }
  if (ranges > kNamed)
    text += Printf(" and %u more ranges; %s in all", static_cast<unsigned>(ranges - kNamed),
                   ByteCount(bytes).c_str());
  return text;
}

ChangedRanges FindChangedRanges(MemoryWindow& window, const uint8_t* copy, uint32_t length) {
  ChangedRanges changed;
  for (uint32_t at = 0; at < length; ++at) {
    at += window.CountEqual(at, copy + at, length - at);
    if (at < length) changed.AddByte(at);
  }
  return changed;
}

}  // namespace vrx
