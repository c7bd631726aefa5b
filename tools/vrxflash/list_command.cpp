// list: what vrxflash can work with: the ASIC entries and flash parts of
// VRXVBIOS.CFG, the serial ROM types and the simulator's part models.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "command.h"
#include "config_file.h"
#include "core/text.h"
#include "file_api.h"
#include "flash/rom_window.h"
#include "flash/serial_part_table.h"
#include "help.h"
#include "json.h"
#include "path_text.h"
#include "platform/sim_hook.h"
#include "report.h"

namespace vrx::cli {
namespace {

void ListConfig(const ConfigTables& config) {
  std::printf("ASIC entries\n  %-8s %-6s %-6s %s\n", "kind", "device", "mask", "name");
  for (int k = 0; k < config.asic_count; ++k) {
    const AsicEntry& e = config.asics[k];
    // The temporary strings live until printf returns, which keeps their c_str() pointers valid
    // for the call.
    std::printf("  %-8s 0x%04X 0x%04X %s\n", std::string(FieldText(e.kind)).c_str(), e.device_id,
                e.device_mask, std::string(FieldText(e.name)).c_str());
  }
  std::printf("\nparallel flash parts\n  %-6s %-15s %-8s %s\n", "ID", "name", "size", "algorithm");
  for (int k = 0; k < config.rom_count; ++k) {
    const FlashRomEntry& r = config.roms[k];
    // `param` selects the algorithm: 0 means byte program, and another value is the page size, so
    // 128 prints as "pages of 128".
    std::printf("  0x%04X %-15s %-8u %s\n", r.rom_id, std::string(FieldText(r.name)).c_str(),
                static_cast<unsigned>(r.size),
                r.param == 0 ? "byte program" : Printf("pages of %d", r.param).c_str());
  }
}

void ListRomTypes() {
  std::printf("\nROM types (strap codes)\n");
  int code = 0;
  for (const SerialPartRow& row : SerialPartRows()) {
    std::printf("  %2d %-20s %s\n", code++, row.name,
                row.size ? Printf("%u bytes", static_cast<unsigned>(row.size)).c_str() : "");
  }
}

void ListSimulatorParts() {
  std::printf("\nsimulator part models (the board's flash line)\n");
  for (const SimulatedPart& m : SimulatedParts()) {
    if (m.serial)
      std::printf("  %-16s serial    %7u bytes, pages of %u\n", m.name,
                  static_cast<unsigned>(m.size), static_cast<unsigned>(m.page_size));
    else
      std::printf("  %-16s parallel  %7u bytes, ID 0x%02X%02X, %s\n", m.name,
                  static_cast<unsigned>(m.size), m.device_id, m.manufacturer_id,
                  m.byte_program ? "byte program" : "page write");
  }
}

// The configuration's path as the system resolves it: found beside the
// program, it reads /usr/bin/../share/... until its ".." is resolved.
std::string ShownConfigPath() {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(PathOf(ConfigPath()), ec);
  return ec ? ConfigPath() : TextOf(resolved);
}

}  // namespace

std::string ListJson(const ConfigTables* config, const std::string& error, int exit_status) {
  std::string out = Printf("{\"exit\":%d", exit_status);
  if (config == nullptr) {
    out += ",\"error\":" + JsonString(error);
  } else {
    out += ",\"configuration\":" + JsonString(ShownConfigPath()) + ",\"asics\":[";
    for (int k = 0; k < config->asic_count; ++k) {
      const AsicEntry& e = config->asics[k];
      out += Printf("%s{\"kind\":%s,\"device_id\":%u,\"device_mask\":%u,\"name\":%s}",
                    k ? "," : "", JsonString(FieldText(e.kind)).c_str(), e.device_id,
                    e.device_mask, JsonString(FieldText(e.name)).c_str());
    }
    out += "],\"flash_parts\":[";
    for (int k = 0; k < config->rom_count; ++k) {
      const FlashRomEntry& r = config->roms[k];
      out += Printf("%s{\"id\":%u,\"name\":%s,\"size\":%u,\"page_size\":%d}", k ? "," : "",
                    r.rom_id, JsonString(FieldText(r.name)).c_str(),
                    static_cast<unsigned>(r.size), r.param);
    }
    out += "]";
  }
  out += ",\"rom_types\":[";
  int code = 0;
  for (const SerialPartRow& row : SerialPartRows()) {
    out += Printf("%s{\"type\":%d,\"name\":%s,\"size\":%u}", code ? "," : "", code,
                  JsonString(row.name).c_str(), static_cast<unsigned>(row.size));
    ++code;
  }
  out += "],\"simulator_parts\":[";
  bool first = true;
  for (const SimulatedPart& m : SimulatedParts()) {
    if (m.serial)
      out += Printf("%s{\"name\":%s,\"interface\":\"serial\",\"size\":%u,\"page_size\":%u}",
                    first ? "" : ",", JsonString(m.name).c_str(), static_cast<unsigned>(m.size),
                    static_cast<unsigned>(m.page_size));
    else
      out += Printf("%s{\"name\":%s,\"interface\":\"parallel\",\"size\":%u,\"id\":%u,"
                    "\"algorithm\":%s}",
                    first ? "" : ",", JsonString(m.name).c_str(), static_cast<unsigned>(m.size),
                    static_cast<unsigned>(m.device_id << 8 | m.manufacturer_id),
                    m.byte_program ? "\"byte program\"" : "\"page write\"");
    first = false;
  }
  return out + "]}";
}

int RunList(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kListHelp, {}, 0, line, exit_status)) return exit_status;
  std::string error;
  const std::unique_ptr<ConfigTables> config = ReadConfigFile(error);
  if (JsonOutput()) {
    const int status = config ? kExitSuccess : kExitSetup;
    if (!config) std::fprintf(stderr, "vrxflash: %s\n", error.c_str());
    PrintDocument(ListJson(config.get(), error, status));
    return status;
  }
  int status = kExitSuccess;
  if (config) {
    std::printf("configuration %s\n\n", ShownConfigPath().c_str());
    ListConfig(*config);
  } else {
    std::fprintf(stderr, "vrxflash: %s\n", error.c_str());
    status = kExitSetup;
  }
  ListRomTypes();
  ListSimulatorParts();
  return status;
}

}  // namespace vrx::cli
