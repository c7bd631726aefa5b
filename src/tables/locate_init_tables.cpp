#include "tables/locate_init_tables.h"

#include "core/rom_image.h"
#include "image/image_view.h"
#include "tables/register_tables.h"

namespace vrx {
namespace {

constexpr uint32_t kBiosHeaderPointer = 0x48;

struct HeaderTable {
  uint32_t header_offset;
  int32_t InitTableSet::*field;
  const char* wrong_revision;
  const char* wrong_pointer;
};

// In the order the revisions are checked.
constexpr HeaderTable kHeaderTables[] = {
    {12, &InitTableSet::first_block, "Wrong revision of 1st init block!\n",
     "Wrong pointer to 1st init block!\n"},
    {78, &InitTableSet::second_block, "Wrong revision of 2nd init block!\n",
     "Wrong pointer to 2nd init block!\n"},
    {70, &InitTableSet::pll_block, "Wrong revision of PLL init block!\n",
     "Wrong pointer to PLL init block!\n"},
    {72, &InitTableSet::memory_config_table, "Wrong revision of memory config table!\n",
     "Wrong pointer to Memory reset block!\n"},
};

// The table that follows the register table at `start`: it begins right
// after the terminator, unless the byte there is the PLL block's revision.
// False when the table at `start` runs into the buffer's end.
bool NextRegisterTable(const ImageView& view, int32_t start, int32_t pll_block, int32_t& next) {
  uint32_t at = static_cast<uint32_t>(start);
  uint16_t header = 0;
  for (;;) {
    if (!view.Word(at, header)) return false;
    if (header == 0) break;
    at += RegisterEntryLength(header);
  }
  const int32_t candidate = static_cast<int32_t>(at + 2);
  next = candidate + 1 == pll_block ? InitTableSet::kAbsent : candidate;
  return true;
}

// The memory reset block starts 3 bytes past the NUL that ends the memory
// config table's leading text.
bool FindMemoryResetBlock(const ImageView& view, int32_t config_table, int32_t& block) {
  uint32_t at = static_cast<uint32_t>(config_table);
  uint8_t byte = 0;
  for (;; ++at) {
    if (!view.Byte(at, byte)) return false;
    if (byte == 0) break;
  }
  if (!view.Contains(at + 3, 1)) return false;
  block = static_cast<int32_t>(at + 3);
  return true;
}

}  // namespace

Result LocateInitTables(const uint8_t* image, InitTableSet& tables) {
  tables = InitTableSet{};
  const ImageView view(image, kRomImageSize);
  uint16_t bios_header = 0;
  view.Word(kBiosHeaderPointer, bios_header);  // always inside the buffer

  for (const HeaderTable& t : kHeaderTables) {
    uint16_t address = 0;
    uint8_t revision = 0;
    // Offset 0 gives no table; the revision byte before it must be inside too.
    if (!view.Word(bios_header + t.header_offset, address) || address == 0 ||
        !view.Byte(address - 1u, revision) || !view.Contains(address, 1))
      return Result::Failure(t.wrong_pointer);
    if (revision > kHighestTableRevision) return Result::Failure(t.wrong_revision);
    tables.*t.field = address;
  }

  if (!NextRegisterTable(view, tables.second_block, tables.pll_block, tables.third_table))
    return Result::Failure("Wrong end of 2nd init block!\n");
  if (tables.third_table != InitTableSet::kAbsent &&
      !NextRegisterTable(view, tables.third_table, tables.pll_block, tables.fourth_table))
    return Result::Failure("Wrong end of 3rd register table!\n");
  if (!FindMemoryResetBlock(view, tables.memory_config_table, tables.memory_reset_block))
    return Result::Failure("Wrong pointer to Memory reset block!\n");
  return Result::Success();
}

Result LocateInitTables(Context& ctx, const uint8_t* image) {
  return LocateInitTables(image, ctx.init_tables);
}

}  // namespace vrx
