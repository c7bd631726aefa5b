// The part of bring-up that is the same for every back end that reaches
// configuration space on its own: HwAccess over it, the header into the
// snapshot, the ROM mapped.
#pragma once

#include <cstdint>
#include <memory>

#include "core/context.h"

namespace vrx {

class Backend;  // hw/backend.h

// Makes ctx.hw from `backend`, reads the configuration header into
// ctx.snapshot (of the class bytes from 0x08, the first `class_bytes`)
// and maps the ROM into ctx.rom_memory. A refused read leaves its field 0;
// a refused mapping leaves ctx.rom_memory empty and the window address 0.
void AttachBackend(Context& ctx, std::unique_ptr<Backend> backend, uint32_t class_bytes);

// The NT-family bring-up of a back end that reaches configuration space
// and the ROM on its own (a Linux device, or the replay of one): the whole
// header read, the device ID taken from it. Always 0.
int16_t AttachDirectBackend(Context& ctx, std::unique_ptr<Backend> backend);

}  // namespace vrx
