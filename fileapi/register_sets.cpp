#include "register_sets.h"

#include "register_names.h"

namespace vrx::fileapi {
namespace {

uint32_t TableCount(const DiagReply& tables, int index) {
  const int slot = TableSlotOfIndex(index);
  return slot >= 0 && slot < kRegisterValueCount ? tables.table_counts[slot] : 0;
}

// The table information reply fills the slots of the image's own kind only,
// so a register the image writes has a match in one of its indices.
bool ImageWrites(const DiagReply& tables, const EditOptions::Register& r) {
  for (int index : r.indices)
    if (TableCount(tables, index) != 0) return true;
  return false;
}

bool Indirect(const EditOptions::Register& r) {
  for (int index : r.indices)
    if (IsIndirectIndex(index)) return true;
  return false;
}

}  // namespace

std::string UnwrittenRegister(const EditOptions& edits, const DiagReply& tables,
                              const std::string& source) {
  for (const EditOptions::Register& r : edits.registers) {
    const std::string flag = "--register " + r.name + ": ";
    if (!ImageWrites(tables, r))
      return flag + "no register set writes it: the start-up tables of " + source +
             " give it no value for this kind of image, so the edit cannot change it; nothing "
             "was written";
    if (edits.apply_registers == 1 && Indirect(r))
      return flag + "register set 1 (--apply-registers 1) does not write the indirect "
                    "registers 0x10A to 0x10F; set 2 does (--apply-registers 2); nothing was "
                    "written";
  }
  return "";
}

}  // namespace vrx::fileapi
