#include "hw/recording_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/text.h"

namespace vrx::recording {
namespace {

using H = Holder;

// The names each record's fields carry in the dump and the replay's texts.
constexpr KindInfo kKinds[] = {
    {Kind::kCall, "call", H::kSystem, {"operation"}, false, {}, false, H::kSystem},
    {Kind::kNow, "clock read", H::kSystem, {}, false, {"ms"}, false, H::kSystem},
    {Kind::kSleep, "sleep", H::kSystem, {"ms"}, false, {}, false, H::kSystem},
    {Kind::kLocalTime, "local time", H::kSystem, {}, false,
     {"second", "minute", "hour", "day", "month", "year", "weekday", "yearday", "dst"}, false,
     H::kSystem},
    {Kind::kSystemVersion, "system version", H::kSystem, {}, false, {"version"}, false, H::kSystem},
    {Kind::kDirectPci, "direct PCI access", H::kSystem, {}, false, {"present"}, false, H::kSystem},
    {Kind::kOpenDevice, "open device", H::kSystem, {"flags"}, true, {"opened", "error"}, false,
     H::kChannel},
    {Kind::kServiceManagerOpen, "open service manager", H::kSystem, {}, false, {"ok"}, false,
     H::kSystem},
    {Kind::kServiceManagerClose, "close service manager", H::kSystem, {}, false, {}, false,
     H::kSystem},
    {Kind::kServiceCreate, "create service", H::kSystem, {}, true, {"ok"}, false, H::kSystem},
    {Kind::kServiceStart, "start service", H::kSystem, {}, true, {"ok"}, false, H::kSystem},
    {Kind::kServiceStop, "stop service", H::kSystem, {}, true, {"ok"}, false, H::kSystem},
    {Kind::kServiceDelete, "delete service", H::kSystem, {}, true, {"ok"}, false, H::kSystem},
    {Kind::kRegistrySet, "registry value", H::kSystem, {"value"}, true, {"ok"}, false, H::kSystem},
    {Kind::kDisplayEscape, "display escape", H::kSystem, {"code", "output size"}, true, {"ok"},
     true, H::kSystem},
    {Kind::kHasDisplayEscape, "display escape present", H::kSystem, {}, false, {"present"}, false,
     H::kSystem},
    {Kind::kErrorText, "error text", H::kSystem, {"code"}, false, {}, true, H::kSystem},
    {Kind::kPorts, "port access", H::kSystem, {}, false, {"present"}, false, H::kPorts},
    {Kind::kDirectBackend, "direct device", H::kSystem, {}, false, {"present"}, false,
     H::kBackend},
    {Kind::kAdapterClaim, "adapter claim", H::kSystem, {}, false, {"busy"}, false, H::kSystem},
    {Kind::kControl, "request", H::kChannel, {"code", "output size"}, true,
     {"accepted", "returned"}, true, H::kSystem},
    {Kind::kMemory, "mapping", H::kChannel, {"address", "length"}, false, {"present", "size"},
     false, H::kWindow},
    {Kind::kLastError, "last error", H::kChannel, {}, false, {"error"}, false, H::kSystem},
    {Kind::kStoreRun, "settled store run", H::kChannel,
     {"window", "offset", "code", "output size", "bytes"}, true, {"taken"}, false, H::kSystem},
    {Kind::kRead8, "read8", H::kWindow, {"offset"}, false, {}, true, H::kSystem},
    {Kind::kRead16, "read16", H::kWindow, {"offset"}, false, {"value"}, false, H::kSystem},
    {Kind::kRead32, "read32", H::kWindow, {"offset"}, false, {"value"}, false, H::kSystem},
    {Kind::kWrite8, "store8", H::kWindow, {"offset"}, true, {}, false, H::kSystem},
    {Kind::kWrite16, "store16", H::kWindow, {"offset", "value"}, false, {}, false, H::kSystem},
    {Kind::kWrite32, "store32", H::kWindow, {"offset", "value"}, false, {}, false, H::kSystem},
    {Kind::kCountEqual, "compare", H::kWindow, {"offset", "length", "data hash"}, false,
     {"equal"}, false, H::kSystem},
    {Kind::kIn8, "in8", H::kPorts, {"port"}, false, {"value"}, false, H::kSystem},
    {Kind::kIn16, "in16", H::kPorts, {"port"}, false, {"value"}, false, H::kSystem},
    {Kind::kIn32, "in32", H::kPorts, {"port"}, false, {"value"}, false, H::kSystem},
    {Kind::kOut8, "out8", H::kPorts, {"port", "value"}, false, {}, false, H::kSystem},
    {Kind::kOut16, "out16", H::kPorts, {"port", "value"}, false, {}, false, H::kSystem},
    {Kind::kOut32, "out32", H::kPorts, {"port", "value"}, false, {}, false, H::kSystem},
    {Kind::kReadRegister, "register read", H::kBackend, {"bits", "offset"}, false,
     {"value", "failed"}, false, H::kSystem},
    {Kind::kWriteRegister, "register write", H::kBackend, {"bits", "offset", "value"}, false,
     {"failed"}, false, H::kSystem},
    {Kind::kReadIo, "I/O read", H::kBackend, {"bits", "offset"}, false, {"value", "failed"}, false,
     H::kSystem},
    {Kind::kWriteIo, "I/O write", H::kBackend, {"bits", "offset", "value"}, false, {"failed"},
     false, H::kSystem},
    {Kind::kReadConfig, "configuration read", H::kBackend, {"bits", "register"}, false,
     {"status", "value", "failed"}, false, H::kSystem},
    {Kind::kWriteConfig, "configuration write", H::kBackend, {"bits", "register", "value"}, false,
     {"status", "failed"}, false, H::kSystem},
    {Kind::kConfigRequest, "configuration request", H::kBackend,
     {"function", "register", "value", "output size"}, false, {"status", "failed"}, true,
     H::kSystem},
    {Kind::kMapRom, "ROM mapping", H::kBackend, {"ROM base"}, false,
     {"present", "address", "size", "failed"}, false, H::kWindow},
    {Kind::kStoreSettled, "settled stores", H::kBackend, {"window", "offset", "settle offset"},
     true, {"failed"}, false, H::kSystem},
};

constexpr const char* kHolderNames[] = {"system", "channel", "window", "ports", "device"};

uint64_t Fnv64(const uint8_t* data, std::size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
  return hash;
}

void PutVarint(uint64_t value, std::vector<uint8_t>& out) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// A field of bytes: its size, then its form. Form 0: how many bytes are
// written out, those bytes, and (when some are left) the one value every
// byte after them has; the requests' input records are mostly zeros past
// their first words, an erased part reads as ones past its image. Form 1:
// the same bytes as the large field at the place that follows (a part read
// whole several times in one call).
void PutBytes(const uint8_t* data, uint32_t size, const std::vector<std::vector<uint8_t>>& large,
              std::vector<uint8_t>& out) {
  PutVarint(size, out);
  if (size >= kLargeField) {
    for (std::size_t place = 0; place < large.size(); ++place) {
      if (large[place].size() == size && std::memcmp(large[place].data(), data, size) == 0) {
        out.push_back(1);
        PutVarint(place, out);
        return;
      }
    }
  }
  uint32_t kept = size;
  while (kept > 0 && data[kept - 1] == data[size - 1]) --kept;
  if (size - kept < 4) kept = size;  // the fill byte costs more than it saves
  out.push_back(0);
  PutVarint(kept, out);
  if (kept > 0) out.insert(out.end(), data, data + kept);
  if (kept < size) out.push_back(data[size - 1]);
}

// A large field just written or read joins the front of the list.
template <typename T>
void Remember(std::vector<T>& large, T field) {
  large.insert(large.begin(), std::move(field));
  if (large.size() > kLargeFields) large.pop_back();
}

// Reads the recording front to back; every failure is one of the texts below.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  bool AtEnd() const { return at_ >= bytes_.size(); }
  std::size_t at() const { return at_; }
  bool Byte(uint8_t& value) {
    if (AtEnd()) return false;
    value = bytes_[at_++];
    return true;
  }
  // False when cut short; `overlong` set for a number of more than 64 bits.
  bool Varint(uint64_t& value, bool& overlong) {
    value = 0;
    for (int shift = 0;; shift += 7) {
      uint8_t b = 0;
      if (!Byte(b)) return false;
      if (shift == 63 && b > 1) overlong = true;
      if (shift > 63) {
        overlong = true;
        return true;
      }
      value |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return true;
    }
  }
  bool Span(uint64_t size, const uint8_t*& data) {
    if (size > bytes_.size() - at_) return false;
    data = bytes_.data() + at_;
    at_ += static_cast<std::size_t>(size);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  std::size_t at_;
};

std::string Hex(uint64_t value) { return Printf("0x%llx", static_cast<unsigned long long>(value)); }

std::string HexBytes(const uint8_t* data, uint32_t size, uint32_t from, uint32_t count) {
  std::string text;
  for (uint32_t i = from; i < size && i < from + count; ++i)
    text += Printf(i == from ? "%02x" : " %02x", data[i]);
  if (size > from + count) text += " ...";
  return text;
}

bool IsText(Kind kind) {
  return kind == Kind::kOpenDevice || kind == Kind::kServiceCreate ||
         kind == Kind::kServiceStart || kind == Kind::kServiceStop ||
         kind == Kind::kServiceDelete || kind == Kind::kRegistrySet || kind == Kind::kErrorText;
}

// A text field as it reads: its NUL separators shown as " / ".
std::string Quoted(const uint8_t* data, uint32_t size) {
  std::string text = "\"";
  for (uint32_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') text += "\" / \"";
    else if (c == '\n') text += "\\n";
    else if (c == '"' || c == '\\') text += std::string("\\") + c;
    else if (data[i] < 0x20 || data[i] >= 0x7F) text += Printf("\\x%02x", data[i]);
    else text += c;
  }
  return text + "\"";
}

std::string Fields(const char* const* names, const uint64_t* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::string(i == 0 ? "" : ", ") + names[i] + " " + Hex(values[i]);
  return text;
}

}  // namespace

const KindInfo* FindKind(uint8_t code) {
  for (const KindInfo& info : kKinds)
    if (static_cast<uint8_t>(info.kind) == code) return &info;
  return nullptr;
}

int ArgCount(const KindInfo& info) {
  int n = 0;
  while (n < kMaxArgs && info.args[n] != nullptr) ++n;
  return n;
}

int ResultCount(const KindInfo& info) {
  int n = 0;
  while (n < kMaxResults && info.results[n] != nullptr) ++n;
  return n;
}

bool IsRun(Kind kind) { return kind == Kind::kRead8 || kind == Kind::kWrite8; }

uint64_t ExchangeCount(const Exchange& e) {
  if (e.kind == Kind::kRead8) return e.output_size;
  if (e.kind == Kind::kWrite8) return e.input_size;
  return 1;
}

void Encoder::Encode(const Exchange& e, bool refer, std::vector<uint8_t>& out) const {
  static const std::vector<std::vector<uint8_t>> kNone;
  const std::vector<std::vector<uint8_t>>& large = refer ? large_ : kNone;
  const KindInfo& info = *FindKind(static_cast<uint8_t>(e.kind));
  out.push_back(static_cast<uint8_t>(e.kind));
  PutVarint(e.object, out);
  for (int i = 0; i < ArgCount(info); ++i) PutVarint(e.arg[i], out);
  if (info.input) PutBytes(e.input, e.input_size, large, out);
  for (int i = 0; i < ResultCount(info); ++i) PutVarint(e.result[i], out);
  if (info.output) PutBytes(e.output, e.output_size, large, out);
}

void Encoder::RememberLarge(const Exchange& e) {
  const KindInfo& info = *FindKind(static_cast<uint8_t>(e.kind));
  if (info.input && e.input_size >= kLargeField)
    Remember(large_, std::vector<uint8_t>(e.input, e.input + e.input_size));
  if (info.output && e.output_size >= kLargeField)
    Remember(large_, std::vector<uint8_t>(e.output, e.output + e.output_size));
}

void Encoder::Add(const Exchange& e) {
  // Records are told apart by their bytes written out in full: a reference
  // to a large field means another field at another time.
  std::vector<uint8_t> record;
  Encode(e, false, record);
  std::size_t slot = 0;
  while (slot < recent_.size() && recent_[slot] != record) ++slot;
  if (slot == recent_.size()) {
    FlushRepeat();
    std::vector<uint8_t> written;
    Encode(e, true, written);
    out_.insert(out_.end(), written.begin(), written.end());
    RememberLarge(e);
    recent_.insert(recent_.begin(), std::move(record));
    if (recent_.size() > kRecent) recent_.pop_back();
    return;
  }
  std::rotate(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(slot),
              recent_.begin() + static_cast<std::ptrdiff_t>(slot) + 1);
  if (repeats_ > 0 && repeated_slot_ == slot) {
    ++repeats_;
    return;
  }
  FlushRepeat();
  repeated_slot_ = slot;
  repeats_ = 1;
}

void Encoder::FlushRepeat() {
  if (repeats_ == 0) return;
  if (repeats_ == 1) {
    out_.push_back(static_cast<uint8_t>(kRepeat + repeated_slot_));
  } else {
    out_.push_back(static_cast<uint8_t>(kRepeatRun + repeated_slot_));
    PutVarint(repeats_, out_);
  }
  repeats_ = 0;
}

void EncodeHeader(std::vector<uint8_t>& out) {
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  out.push_back(static_cast<uint8_t>(kVersion));
  out.push_back(static_cast<uint8_t>(kVersion >> 8));
}

void EncodeTrailer(uint64_t exchanges, std::vector<uint8_t>& out) {
  out.push_back(static_cast<uint8_t>(Kind::kEnd));
  PutVarint(exchanges, out);
  const uint64_t sum = Fnv64(out.data(), out.size());
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
}

bool LooksLikeRecording(const uint8_t* bytes, std::size_t size) {
  return size >= sizeof kMagic && std::memcmp(bytes, kMagic, sizeof kMagic) == 0;
}

namespace {

// The steps of reading records, shared by every record of the file.
class RecordParser {
 public:
  RecordParser(Parsed& parsed, std::string& error, std::size_t at)
      : parsed_(parsed), error_(error), in_(parsed.bytes, at) {}

  bool Run() {
    for (record_ = 1;; ++record_) {
      uint8_t code = 0;
      if (!in_.Byte(code)) return Cut();
      if (code == static_cast<uint8_t>(Kind::kEnd)) return End();
      if (code >= kRepeat) {
        if (!Repeat(code)) return false;
        continue;
      }
      Exchange e;
      std::size_t input_at = 0, output_at = 0;
      if (!Full(code, e, input_at, output_at)) return false;
      const auto index = static_cast<uint32_t>(parsed_.records.size());
      parsed_.records.push_back(e);
      input_at_.push_back(input_at);
      output_at_.push_back(output_at);
      recent_.insert(recent_.begin(), index);
      if (recent_.size() > kRecent) recent_.pop_back();
      if (!Occurs(index)) return false;
    }
  }

 private:
  bool Cut() {
    error_ = Printf("is cut short: it ends inside record %llu",
                    static_cast<unsigned long long>(record_));
    return false;
  }
  bool Damaged(const std::string& why) {
    error_ = Printf("is damaged: record %llu ", static_cast<unsigned long long>(record_)) + why;
    return false;
  }

  // A field of bytes: 1 read, 0 cut short, -1 too large, -2 a reference to
  // no large field of its size.
  int Field(uint64_t& size, std::size_t& at) {
    bool overlong = false;
    uint8_t form = 0;
    if (!in_.Varint(size, overlong) || !in_.Byte(form)) return 0;
    if (overlong || form > 1 || size > kMaxFieldSize) return -1;
    if (form == 1) {
      uint64_t place = 0;
      if (!in_.Varint(place, overlong)) return 0;
      if (overlong || place >= large_.size() || large_[place].second != size) return -2;
      at = large_[place].first;
      Remember(large_, large_[place]);
      return 1;
    }
    const int got = Literal(size, at);
    if (got == 1 && size >= kLargeField) Remember(large_, std::make_pair(at, size));
    return got;
  }

  int Literal(uint64_t size, std::size_t& at) {
    bool overlong = false;
    uint64_t kept = 0;
    if (!in_.Varint(kept, overlong)) return 0;
    std::vector<uint8_t>& data = parsed_.data;
    if (overlong || kept > size || data.size() + size > kMaxExpandedSize) return -1;
    const uint8_t* stored = nullptr;
    if (!in_.Span(kept, stored)) return 0;
    uint8_t fill = 0;
    if (kept < size && !in_.Byte(fill)) return 0;
    at = data.size();
    data.insert(data.end(), stored, stored + kept);
    data.resize(data.size() + (size - kept), fill);
    return 1;
  }

  bool Full(uint8_t code, Exchange& e, std::size_t& input_at, std::size_t& output_at) {
    const KindInfo* info = FindKind(code);
    if (info == nullptr) return Damaged(Printf("has the unknown kind %u", code));
    e.kind = info->kind;
    bool overlong = false;
    uint64_t object = 0;
    if (!in_.Varint(object, overlong)) return Cut();
    if (overlong || object > UINT32_MAX)
      return Damaged(Printf("(%s) names an object no earlier exchange made", info->name));
    e.object = static_cast<uint32_t>(object);
    for (int i = 0; i < ArgCount(*info); ++i)
      if (!in_.Varint(e.arg[i], overlong)) return Cut();
    const auto too_large = [&] {
      return Damaged(Printf("(%s) holds a field larger than %u MiB, or more bytes in all than "
                            "%u MiB",
                            info->name, static_cast<unsigned>(kMaxFieldSize >> 20),
                            static_cast<unsigned>(kMaxExpandedSize >> 20)));
    };
    const auto no_field = [&] {
      return Damaged(Printf("(%s) repeats a field that was not there", info->name));
    };
    uint64_t size = 0;
    if (info->input) {
      const int got = Field(size, input_at);
      if (got == 0) return Cut();
      if (got == -2) return no_field();
      if (got < 0) return too_large();
      e.input_size = static_cast<uint32_t>(size);
    }
    for (int i = 0; i < ResultCount(*info); ++i)
      if (!in_.Varint(e.result[i], overlong)) return Cut();
    if (info->output) {
      const int got = Field(size, output_at);
      if (got == 0) return Cut();
      if (got == -2) return no_field();
      if (got < 0) return too_large();
      e.output_size = static_cast<uint32_t>(size);
    }
    if (overlong) return Damaged(Printf("(%s) holds a number of more than 64 bits", info->name));
    if (IsRun(e.kind) && ExchangeCount(e) == 0)
      return Damaged(Printf("(%s) is a run of no bytes", info->name));
    return true;
  }

  bool Repeat(uint8_t code) {
    const std::size_t slot = code & (kRecent - 1);
    uint64_t times = 1;
    bool overlong = false;
    if (code >= kRepeatRun) {
      if (!in_.Varint(times, overlong)) return Cut();
      if (overlong || times < 2) return Damaged("repeats a record fewer than two times");
    }
    if (slot >= recent_.size()) return Damaged("repeats a record that was not there");
    if (times > kMaxRecords - parsed_.sequence.size()) return TooMany();
    // Each time, the record at `slot` moves to the front: the first slot + 1
    // records come round in turn, and after slot + 1 times the list is as it
    // was. One round is taken record by record, the whole rounds after it
    // are copies of it, the rest record by record again.
    const uint64_t round = slot + 1;
    const auto step = [&] {
      const auto at = recent_.begin() + static_cast<std::ptrdiff_t>(slot);
      std::rotate(recent_.begin(), at, at + 1);
      return Occurs(recent_.front());
    };
    const uint64_t first = times < round ? times : round;
    const std::size_t round_start = parsed_.sequence.size();
    const uint64_t exchanges_before = parsed_.exchange_count;
    const uint32_t calls_before = parsed_.calls;
    const std::size_t objects_before = objects_.size();
    for (uint64_t i = 0; i < first; ++i)
      if (!step()) return false;
    if (times == first) return true;
    const std::vector<uint32_t> one(parsed_.sequence.begin() + static_cast<std::ptrdiff_t>(round_start),
                                    parsed_.sequence.end());
    const std::vector<Holder> made(objects_.begin() + static_cast<std::ptrdiff_t>(objects_before),
                                   objects_.end());
    const uint64_t exchanges = parsed_.exchange_count - exchanges_before;
    const uint32_t calls = parsed_.calls - calls_before;
    const uint64_t whole = (times - first) / round;
    for (uint64_t i = 0; i < whole; ++i) {
      parsed_.sequence.insert(parsed_.sequence.end(), one.begin(), one.end());
      objects_.insert(objects_.end(), made.begin(), made.end());
      parsed_.exchange_count += exchanges;
      parsed_.calls += calls;
    }
    for (uint64_t i = 0; i < (times - first) % round; ++i)
      if (!step()) return false;
    return true;
  }

  bool TooMany() {
    return Damaged(Printf("makes it hold more than %u records", static_cast<unsigned>(kMaxRecords)));
  }

  // One more exchange of the record at `index`, in its turn.
  bool Occurs(uint32_t index) {
    if (parsed_.sequence.size() >= kMaxRecords) return TooMany();
    const Exchange& e = parsed_.records[index];
    const KindInfo& info = *FindKind(static_cast<uint8_t>(e.kind));
    const bool fits = info.holder == Holder::kSystem
                          ? e.object == 0
                          : e.object >= 1 && e.object <= objects_.size() &&
                                objects_[e.object - 1] == info.holder;
    if (!fits) return Damaged(Printf("(%s) names an object no earlier exchange made", info.name));
    if (e.kind == Kind::kCall) ++parsed_.calls;
    if (info.makes != Holder::kSystem && e.result[0] != 0) objects_.push_back(info.makes);
    parsed_.exchange_count += ExchangeCount(e);
    parsed_.sequence.push_back(index);
    return true;
  }

  bool End() {
    bool overlong = false;
    uint64_t count = 0;
    if (!in_.Varint(count, overlong)) return Cut();
    const std::size_t summed = in_.at();
    const uint8_t* sum = nullptr;
    if (!in_.Span(8, sum)) return Cut();
    if (overlong || count != parsed_.exchange_count)
      return Damaged("(the end) counts another number of exchanges than the file holds");
    uint64_t stored = 0;
    for (int i = 7; i >= 0; --i) stored = (stored << 8) | sum[i];
    if (stored != Fnv64(parsed_.bytes.data(), summed)) {
      error_ = "is damaged: its check sum does not match its contents";
      return false;
    }
    if (!in_.AtEnd()) {
      error_ = "is damaged: bytes follow its end";
      return false;
    }
    for (std::size_t i = 0; i < parsed_.records.size(); ++i) {
      Exchange& x = parsed_.records[i];
      if (x.input_size > 0) x.input = parsed_.data.data() + input_at_[i];
      if (x.output_size > 0) x.output = parsed_.data.data() + output_at_[i];
    }
    return true;
  }

  Parsed& parsed_;
  std::string& error_;
  Reader in_;
  std::size_t record_ = 0;
  std::vector<std::size_t> input_at_, output_at_;
  std::vector<uint32_t> recent_;  // record indices, the latest first
  std::vector<std::pair<std::size_t, uint64_t>> large_;  // (where, size), the latest first
  std::vector<Holder> objects_;   // what each object number was made as
};

}  // namespace

bool Parse(std::vector<uint8_t> bytes, Parsed& parsed, std::string& error) {
  parsed = Parsed{};
  parsed.bytes = std::move(bytes);
  const std::vector<uint8_t>& b = parsed.bytes;
  if (b.size() > kMaxFileSize) {
    error = Printf("is larger than %u MiB, more than any recording holds",
                   static_cast<unsigned>(kMaxFileSize >> 20));
    return false;
  }
  if (!LooksLikeRecording(b.data(), b.size())) {
    error = "is not a recording (it does not start with the recording header)";
    return false;
  }
  if (b.size() < sizeof kMagic + 2) {
    error = "is cut short: it ends inside its header";
    return false;
  }
  const unsigned version = b[8] | (b[9] << 8);
  if (version != kVersion) {
    error = Printf("has format version %u; this program reads version %u", version,
                   static_cast<unsigned>(kVersion));
    return false;
  }
  return RecordParser(parsed, error, sizeof kMagic + 2).Run();
}

bool IsRecordingFile(const std::string& path) {
  uint8_t head[sizeof kMagic] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return LooksLikeRecording(head, n);
}

bool ReadFile(const std::string& path, Parsed& parsed, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "The recording " + path + " cannot be opened.";
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > kMaxFileSize) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "The recording " + path + " cannot be read.";
    return false;
  }
  if (!Parse(std::move(bytes), parsed, error)) {
    error = "The recording " + path + " " + error + ".";
    return false;
  }
  return true;
}

std::string Describe(const Exchange& e, int64_t at, bool answer) {
  const KindInfo& info = *FindKind(static_cast<uint8_t>(e.kind));
  std::string text = info.name;
  if (info.holder != Holder::kSystem)
    text += Printf(" of %s %u", kHolderNames[static_cast<int>(info.holder)], e.object);
  if (IsRun(e.kind)) {
    const bool read = e.kind == Kind::kRead8;
    const uint8_t* data = read ? e.output : e.input;
    const uint32_t size = static_cast<uint32_t>(ExchangeCount(e));
    if (at >= 0 && read && !answer)
      return text + Printf(" at offset 0x%llx", static_cast<unsigned long long>(e.arg[0] + at));
    if (at >= 0)
      return text + Printf(" at offset 0x%llx, %s 0x%02x",
                           static_cast<unsigned long long>(e.arg[0] + at),
                           read ? "answered" : "value", data[at]);
    return text + Printf(" at offset 0x%llx, %u byte%s: ", static_cast<unsigned long long>(e.arg[0]),
                         size, size == 1 ? "" : "s") +
           HexBytes(data, size, 0, 16);
  }
  const int args = ArgCount(info);
  if (args > 0) text += " (" + Fields(info.args, e.arg, args) + ")";
  if (info.input && IsText(e.kind)) text += " " + Quoted(e.input, e.input_size);
  else if (info.input)
    text += Printf(" with %u input byte%s", e.input_size, e.input_size == 1 ? "" : "s") +
            (e.input_size ? ": " + HexBytes(e.input, e.input_size, 0, 16) : "");
  const int results = ResultCount(info);
  if (!answer) return text;
  if (results > 0 || info.output) text += " ->";
  if (results > 0) text += " " + Fields(info.results, e.result, results);
  if (info.output && IsText(e.kind)) text += " " + Quoted(e.output, e.output_size);
  else if (info.output)
    text += Printf(" %u answered byte%s", e.output_size, e.output_size == 1 ? "" : "s") +
            (e.output_size ? ": " + HexBytes(e.output, e.output_size, 0, 16) : "");
  return text;
}

}  // namespace vrx::recording
