// The two tables read from VRXVBIOS.CFG, and its two settings.
#pragma once

#include <cstdint>

namespace vrx {

constexpr int kMaxAsicEntries = 32;
constexpr int kMaxFlashRomEntries = 256;
constexpr int kMaxInitSteps = 16;
constexpr int kMaxEndSteps = 16;
constexpr int kMaxWriteSteps = 8;

// One ASIC the library may work on. The step arrays are column-wise: all
// first numbers, then all second numbers, and so on.
struct AsicEntry {
  char kind[8];          // "asic" (parallel) or "asic_sf" (serial flash)
  uint16_t device_id;    // configured ID AND device_mask
  uint16_t device_mask;
  char name[26];         // at most 25 characters
  uint32_t rom_param1;
  uint32_t rom_param2;
  uint32_t rom_param3;
  uint32_t init_count;
  uint32_t end_count;
  uint32_t wr_en_count;
  uint32_t wr_dis_count;
  uint32_t init_reg[6][kMaxInitSteps];  // five numbers per step + scratch (column 5)
  uint32_t end_reg[3][kMaxEndSteps];
  uint32_t wr_en[3][kMaxWriteSteps];    // register, AND mask, OR value
  uint32_t wr_dis[3][kMaxWriteSteps];
};

// One flash part a parallel board may carry.
struct FlashRomEntry {
  uint16_t rom_id;  // manufacturer | device << 8
  char name[16];    // at most 15 characters
  uint32_t size;
  int32_t param;    // 0: byte algorithm; otherwise the page length
};

struct ConfigTables {
  AsicEntry asics[kMaxAsicEntries];
  uint16_t asic_count = 0;
  FlashRomEntry roms[kMaxFlashRomEntries];
  uint16_t rom_count = 0;
  uint16_t repeat = 1;
  uint16_t delay = 1;
};

}  // namespace vrx
