// Feeds arbitrary images to the table locator and to every walk over the
// tables it finds: the searches, the memory reset block and the two
// replacements. The image sits in a heap buffer of exactly 128 KiB, so the
// sanitizers catch any read or write past it. The first input byte also
// picks a table offset near the buffer's end, to run the walks into it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/context.h"
#include "fuzz_platform.h"
#include "tables/locate_init_tables.h"
#include "tables/pll_block.h"
#include "tables/register_tables.h"

namespace {

// One register or index of each kind the walks treat differently; every walk
// covers the whole table, so more of them would only slow the fuzzer down.
constexpr uint32_t kRegisters[] = {0x140, 0x10C};
constexpr uint32_t kPllIndices[] = {0x0A, 0x12, 0x25};

void WalkRegisterTable(uint8_t* image, int32_t table) {
  for (uint32_t reg : kRegisters) {
    vrx::TableSearchResult r;
    vrx::FindRegisterValue(image, table, reg, r);
    r.new_value = 0x5AA55AA5;
    vrx::ReplaceRegisterValue(image, table, reg, r, true);
  }
}

void WalkPllBlock(vrx::Context& ctx, uint8_t* image, int32_t block) {
  for (int pass = 0; pass <= 2; ++pass) {
    ctx.pll_edit_pass = pass;
    for (uint32_t index : kPllIndices) {
      auto& r = ctx.bios_info.search;
      r = vrx::TableSearchResult{};
      r.merged_value = 0x01010101;
      vrx::FindPllValue(ctx, image, block, index, r);
      r.new_value = ~r.table_value;
      vrx::ReplacePllValue(ctx, image, block, index, r);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrx::fuzz::QuietPlatform platform;
  static auto image = std::make_unique<vrx::RomImage>();
  static auto ctx = std::make_unique<vrx::Context>(platform);

  image->Erase();
  std::memcpy(image->bytes, data, size < vrx::kRomImageSize ? size : vrx::kRomImageSize);
  ctx->bios_info = vrx::BiosInfo{};
  for (int i = 0; i < 7; ++i) ctx->pll_divider_bytes[i] = static_cast<uint8_t>(0x11 * (i + 1));
  ctx->bios_info.saved_pll_values[0x12] = 0x00000012;
  ctx->bios_info.saved_pll_values[0x15] = 0x00000015;

  if (const vrx::Result located = vrx::LocateInitTables(*ctx, image->bytes); !located.ok()) {
    if (located.text.empty()) __builtin_trap();
  } else {
    const vrx::InitTableSet t = ctx->init_tables;
    for (int32_t table : {t.first_block, t.second_block, t.third_table, t.fourth_table})
      WalkRegisterTable(image->bytes, table);
    WalkPllBlock(*ctx, image->bytes, t.pll_block);
    vrx::ReadMemoryResetBlock(image->bytes, t.memory_reset_block, ctx->bios_info.search);
  }

  // Walks that start in the buffer's last bytes, at an offset the input picks.
  if (size >= 1) {
    const int32_t near_end = static_cast<int32_t>(vrx::kRomImageSize - 1 - data[0] % 64);
    WalkRegisterTable(image->bytes, near_end);
    WalkPllBlock(*ctx, image->bytes, near_end);
    vrx::ReadMemoryResetBlock(image->bytes, near_end, ctx->bios_info.search);
  }
  return 0;
}
