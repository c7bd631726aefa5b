// The copy of the ROM saved right before the part is programmed, and
// the command that puts it back.
#pragma once

#include <cstdint>
#include <string>

#include "session.h"

namespace vrx::cli {

// vrx-7a10-20261222-181500.rom: the device, then the local time.
std::string DefaultBackupPath(uint16_t device_id, const std::string& timestamp);

// Saves every byte of the flash part to `path`, which must not exist yet:
// the image and whatever the part holds past it, so that restoring the
// backup brings the whole part back. False with the reason shown and
// `status` set when no complete backup was written; true with `blank` set
// when the part answers but holds nothing to back up (an interrupted flash
// left it erased), and then no file is written. `bytes` is the backup's size.
bool SaveBackup(Session& session, const std::string& path, int& status, bool& blank,
                std::uintmax_t& bytes);

// The command line that programs `backup` back into the ROM.
std::string RestoreCommand(const CommonOptions& options, const std::string& backup);

}  // namespace vrx::cli
