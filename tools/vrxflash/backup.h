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
// backup brings the whole part back. A part that cannot be read whole (a
// refused request, a size not known) is backed up as the image alone, as
// long as its header says, only with `image_only_allowed` (the user asked
// for it in words), and `image_only` then says so. A failure, the reason
// shown, with the exit status when no such backup was written: a backup is
// the whole part or the image the user accepted, never less under the name
// of more. Success with `blank` set when the part answers but
// holds nothing to back up (an interrupted flash left it erased), and then
// no file is written. `bytes` is the backup's size.
Result SaveBackup(Session& session, const std::string& path, bool image_only_allowed,
                  bool& image_only, bool& blank, std::uintmax_t& bytes);

// The command line that puts `backup` back: a whole-part backup is written
// back byte for byte (restore), an image-only one is programmed (flash).
std::string RestoreCommand(const CommonOptions& options, const std::string& backup,
                           bool image_only);

}  // namespace vrx::cli
