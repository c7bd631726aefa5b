// The library's reply texts as a person reads them on a terminal. The
// library writes for a window program with a "Buffer InfoBox" and prints
// its integrity and clock reports as bare columns; vrxflash and the web page
// say the same in their own words, with every column labelled. Texts not
// named here pass unchanged, and --json keeps the library's text as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrx::fileapi {

// The load and compare operation's first line when the ROM holds the file.
inline constexpr std::string_view kRomHoldsImage = "ROM contents same as Image File.";

// `rom_compared`: the load and compare operation ran against an adapter's
// ROM, so a reply without "ROM contents same" means the ROM differs.
std::string TerminalText(std::string_view message, bool rom_compared);

// One line of an edit's clock report: "memory" or "engine", the clock asked
// for and the one the PLL dividers give, in MHz.
struct ClockReport {
  std::string clock;
  float asked = 0;
  float set = 0;
  // The two differ as the report shows them (to 0.01 MHz).
  bool Differs() const;
};
// The clock lines of a reply's message, in its order.
std::vector<ClockReport> ClockReports(std::string_view message);

}  // namespace vrx::fileapi
