#include "hw/recording_dump.h"

#include "core/text.h"

namespace vrx::recording {

std::string Summary(const Parsed& parsed) {
  return Printf("recording format %u: %llu exchanges in %llu records, %u calls",
                static_cast<unsigned>(kVersion),
                static_cast<unsigned long long>(parsed.exchange_count),
                static_cast<unsigned long long>(parsed.size()), parsed.calls);
}

void Dump(const Parsed& parsed, bool whole_runs,
          const std::function<void(const std::string&)>& line) {
  uint64_t number = 1;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const Exchange& e = parsed.at(i);
    const uint64_t count = ExchangeCount(e);
    const std::string numbers =
        count == 1 ? Printf("%llu", static_cast<unsigned long long>(number))
                   : Printf("%llu-%llu", static_cast<unsigned long long>(number),
                            static_cast<unsigned long long>(number + count - 1));
    line(numbers + " " + Describe(e));
    if (whole_runs && IsRun(e.kind)) {
      const uint8_t* data = e.kind == Kind::kRead8 ? e.output : e.input;
      for (uint64_t at = 0; at < count; at += 16) {
        std::string row = Printf("    %08llx ", static_cast<unsigned long long>(e.arg[0] + at));
        for (uint64_t j = at; j < count && j < at + 16; ++j) row += Printf(" %02x", data[j]);
        line(row);
      }
    }
    number += count;
  }
}

}  // namespace vrx::recording
