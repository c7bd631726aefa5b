#include "hw/recording_dump.h"

#include <string>

namespace vrx::recording {

void Dump(const Parsed& parsed, bool whole_runs, std::FILE* out) {
  std::fprintf(out, "recording format %u: %llu exchanges in %llu records, %u calls\n",
               static_cast<unsigned>(kVersion),
               static_cast<unsigned long long>(parsed.exchange_count),
               static_cast<unsigned long long>(parsed.size()),
               parsed.calls);
  uint64_t number = 1;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const Exchange& e = parsed.at(i);
    const uint64_t count = ExchangeCount(e);
    if (count == 1) std::fprintf(out, "%llu ", static_cast<unsigned long long>(number));
    else
      std::fprintf(out, "%llu-%llu ", static_cast<unsigned long long>(number),
                   static_cast<unsigned long long>(number + count - 1));
    std::fprintf(out, "%s\n", Describe(e).c_str());
    if (whole_runs && IsRun(e.kind)) {
      const uint8_t* data = e.kind == Kind::kRead8 ? e.output : e.input;
      for (uint64_t i = 0; i < count; i += 16) {
        std::fprintf(out, "    %08llx ", static_cast<unsigned long long>(e.arg[0] + i));
        for (uint64_t j = i; j < count && j < i + 16; ++j) std::fprintf(out, " %02x", data[j]);
        std::fprintf(out, "\n");
      }
    }
    number += count;
  }
}

}  // namespace vrx::recording
