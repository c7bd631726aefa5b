// The file a recording is kept in: every exchange of one process with the
// adapter, as the seams below the library saw it. docs/recording.md gives
// the layout; this file is the one place that knows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrx::recording {

constexpr uint16_t kVersion = 1;
constexpr char kMagic[8] = {'V', 'R', 'X', 'R', 'E', 'C', '\r', '\n'};
// Far above a full flash of the largest part (docs/recording.md); a larger
// file is refused before it is read.
constexpr std::size_t kMaxFileSize = 64u << 20;
// What one field of bytes, and all of them together, may hold once read.
constexpr std::size_t kMaxFieldSize = 16u << 20;
constexpr std::size_t kMaxExpandedSize = 64u << 20;

// What an exchange is made with. Objects are numbered from 1 in the order
// the exchanges that make them succeed; 0 is the system itself.
enum class Holder : uint8_t { kSystem, kChannel, kWindow, kPorts, kBackend };

enum class Kind : uint8_t {
  kCall = 1, kNow, kSleep, kLocalTime, kSystemVersion, kDirectPci, kOpenDevice,
  kServiceManagerOpen, kServiceManagerClose, kServiceCreate, kServiceStart, kServiceStop,
  kServiceDelete, kRegistrySet, kDisplayEscape, kHasDisplayEscape, kErrorText, kPorts,
  kDirectBackend,
  kControl = 20, kMemory, kLastError, kStoreRun,
  kRead8 = 30, kRead16, kRead32, kWrite8, kWrite16, kWrite32, kCountEqual,
  kIn8 = 40, kIn16, kIn32, kOut8, kOut16, kOut32,
  kReadRegister = 50, kWriteRegister, kReadIo, kWriteIo, kReadConfig, kWriteConfig,
  kConfigRequest, kMapRom, kStoreSettled,
  kAdapterClaim = 60,
  kEnd = 0x7F,
};

constexpr int kMaxArgs = 5;
constexpr int kMaxResults = 9;

struct KindInfo {
  Kind kind;
  const char* name;
  Holder holder;
  const char* args[kMaxArgs];       // names, null past the last
  bool input;                       // carries the bytes the library gave
  const char* results[kMaxResults]; // names, null past the last
  bool output;                      // carries the bytes the adapter gave
  Holder makes;                     // kSystem: makes nothing
};

// Null for a byte that names no kind.
const KindInfo* FindKind(uint8_t code);
int ArgCount(const KindInfo& info);
int ResultCount(const KindInfo& info);

// One exchange. Reads and stores of single bytes at rising offsets of one
// window are kept as one run: `input` (stores) or `output` (reads) holds
// the bytes and counts as that many exchanges.
struct Exchange {
  Kind kind = Kind::kEnd;
  uint32_t object = 0;
  uint64_t arg[kMaxArgs]{};
  const uint8_t* input = nullptr;
  uint32_t input_size = 0;
  uint64_t result[kMaxResults]{};
  uint8_t* output = nullptr;
  uint32_t output_size = 0;
};

bool IsRun(Kind kind);
// How many exchanges the record stands for.
uint64_t ExchangeCount(const Exchange& e);


// A record equal to one of the last kRecent different records is written
// as that one's place among them (the latest first): one byte, or with
// kRepeatRun one byte and a count for the same place many times running.
// Most of a flash is the same few requests over and over.
constexpr std::size_t kRecent = 64;
constexpr uint8_t kRepeat = 0x80;
constexpr uint8_t kRepeatRun = 0xC0;
// The most records a recording may stand for once its repeats are counted.
constexpr std::size_t kMaxRecords = 16u << 20;
// A field of at least kLargeField bytes equal to one of the last
// kLargeFields such fields is written as its place among them.
constexpr std::size_t kLargeField = 4096;
constexpr std::size_t kLargeFields = 8;

class Encoder {
 public:
  explicit Encoder(std::vector<uint8_t>& out) : out_(out) {}
  void Add(const Exchange& e);
  // Writes what a repeat still holds back; call before the trailer.
  void FlushRepeat();

 private:
  // With `refer`, a large field equal to a remembered one is written as
  // its place among them.
  void Encode(const Exchange& e, bool refer, std::vector<uint8_t>& out) const;
  void RememberLarge(const Exchange& e);

  std::vector<uint8_t>& out_;
  std::vector<std::vector<uint8_t>> recent_;
  std::vector<std::vector<uint8_t>> large_;  // the latest first
  std::size_t repeated_slot_ = 0;
  uint64_t repeats_ = 0;
};
// The header that starts every recording, and the trailer that ends it.
void EncodeHeader(std::vector<uint8_t>& out);
void EncodeTrailer(uint64_t exchanges, std::vector<uint8_t>& out);

// A recording read whole. Its exchanges point into `data`.
struct Parsed {
  std::vector<uint8_t> bytes;  // the file
  std::vector<uint8_t> data;   // the exchanges' bytes
  std::vector<Exchange> records;   // each different record once
  std::vector<uint32_t> sequence;  // the records in their order, by index
  uint64_t exchange_count = 0;
  uint32_t calls = 0;

  std::size_t size() const { return sequence.size(); }
  const Exchange& at(std::size_t i) const { return records[sequence[i]]; }
};

// True when `bytes` start like a recording (the magic alone).
bool LooksLikeRecording(const uint8_t* bytes, std::size_t size);
// True when the file at `path` starts like a recording.
bool IsRecordingFile(const std::string& path);
// Reads the recording in `bytes` (moved into `parsed`). On failure returns
// false with a text that says what is wrong in `error`.
bool Parse(std::vector<uint8_t> bytes, Parsed& parsed, std::string& error);
// Reads the file at `path`; `error` names the file.
bool ReadFile(const std::string& path, Parsed& parsed, std::string& error);

// One exchange in words, as the replay's texts and the dump give it. For a
// run, `at` picks the one byte of it to name; -1 names the whole run.
// Without `answer`, only what was asked (a read's answered bytes left out).
std::string Describe(const Exchange& e, int64_t at = -1, bool answer = true);

}  // namespace vrx::recording
