#include "terminal_text.h"

#include <cctype>
#include <cstdio>

#include "core/text.h"

namespace vrx::fileapi {
namespace {

constexpr std::string_view kSame = kRomHoldsImage;
constexpr std::string_view kLoaded = "ROM image loaded to Buffer InfoBox.";
constexpr std::string_view kSavedTail = "\" and to Buffer InfoBox.";
constexpr std::string_view kCurrentSaved = "Current ROM Image saved to file \"";
constexpr std::string_view kEditedSaved = "Edited ROM Image saved to file \"";

constexpr std::string_view kUnsupported = "This utility does not support this graphic device.";
constexpr std::string_view kMaybeDifferent = "BIOS structure maybe slightly different.";
constexpr std::string_view kEditSealFailed = "Checksum error!!!";

constexpr const char* kIntegrityColumns = "%-22s %-12s %-12s %s\n";

// Where a file was saved, in words: "-" is vrxflash's name for the standard
// output (a file of that name is given as ./-).
std::string SavedTo(const std::string& path) {
  return path == "-" ? "the standard output" : "\"" + path + "\"";
}

// The quoted path of a "... saved to file "PATH" and to Buffer InfoBox." line.
bool SavedPath(std::string_view line, std::string_view head, std::string& path) {
  if (!line.starts_with(head) || !line.ends_with(kSavedTail)) return false;
  path = std::string(line.substr(head.size(), line.size() - head.size() - kSavedTail.size()));
  return true;
}

// "Setting MEMORY clock to: 170.00 MHz  (Actually set to 168.75 MHz)"
bool ParseClockLine(const std::string& line, ClockReport& report) {
  char which[16] = {};
  if (std::sscanf(line.c_str(), "Setting %15s clock to: %f MHz (Actually set to %f MHz)", which,
                  &report.asked, &report.set) != 3 ||
      !line.starts_with("Setting "))
    return false;
  report.clock = which;
  for (char& c : report.clock) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

bool ClockLine(const std::string& line, std::string& out) {
  ClockReport r;
  if (!ParseClockLine(line, r)) return false;
  out = Printf("%s clock: set to %.2f MHz", r.clock.c_str(), r.set);
  if (r.Differs()) out += Printf(" (%.2f MHz was asked; the PLL reaches %.2f MHz)", r.asked, r.set);
  return true;
}

bool IntegrityLine(const std::string& line, std::string& out) {
  unsigned a = 0, b = 0, c = 0;
  if (std::sscanf(line.c_str(), "Checksum: 0x%x 0x%x 0x%x", &a, &b, &c) == 3 &&
      line.starts_with("Checksum:")) {
    out = Printf(kIntegrityColumns, "integrity record", "the image", "copy 1", "copy 2") +
          Printf(kIntegrityColumns, "  byte sum:", Printf("0x%04X", a).c_str(),
                 Printf("0x%04X", b).c_str(), Printf("0x%04X", c).c_str());
    out.pop_back();
    return true;
  }
  if (std::sscanf(line.c_str(), "FileCRC: 0x%x 0x%x 0x%x", &a, &b, &c) == 3 &&
      line.starts_with("FileCRC:")) {
    out = Printf(kIntegrityColumns, "  file hash (FileCRC):", Printf("0x%08X", a).c_str(),
                 Printf("0x%08X", b).c_str(), Printf("0x%08X", c).c_str());
    out.pop_back();
    return true;
  }
  return false;
}

// The lines of `text`, without their line ends; a text that ends with one
// has no empty line after it. Split by hand: a string stream would bring the
// C++ runtime's locales into the web page's module, more than doubling it.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

bool ClockReport::Differs() const { return Printf("%.2f", asked) != Printf("%.2f", set); }

std::vector<ClockReport> ClockReports(std::string_view message) {
  std::vector<ClockReport> reports;
  ClockReport r;
  for (const std::string& line : Lines(message))
    if (ParseClockLine(line, r)) reports.push_back(r);
  return reports;
}

std::string TerminalText(std::string_view message, bool rom_compared) {
  std::string out;
  bool same = false;
  std::string path, said;
  bool unsupported = false;
  for (const std::string& line : Lines(message)) {
    if (line == kUnsupported) {
      unsupported = true;
      said = "This adapter is not one the configuration supports: no ASIC entry of "
             "VRXVBIOS.CFG names its device.";
    } else if (line == kMaybeDifferent && unsupported) {
      continue;  // said with the line before, in the words above
    } else if (line == kEditSealFailed) {
      said = "The image has no integrity record, or its record does not match its bytes, so the "
             "edited image cannot be given a new one; nothing was written.";
    } else if (line == kSame) {
      same = true;
      said = "The ROM holds this image.";
    } else if (line == kLoaded) {
      if (same || !rom_compared) continue;
      said = "The ROM does not hold this image.";
    } else if (SavedPath(line, kCurrentSaved, path)) {
      said = "The current ROM is saved to " + SavedTo(path) + ".";
    } else if (SavedPath(line, kEditedSaved, path)) {
      said = "The edited image is saved to " + SavedTo(path) +
             "; its date text at 0x50 now holds the date and time of this edit.";
    } else if (!IntegrityLine(line, said) && !ClockLine(line, said)) {
      said = line;
    }
    out += said + "\n";
  }
  // A text that did not end its last line keeps it unended.
  if (!message.empty() && message.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

}  // namespace vrx::fileapi
