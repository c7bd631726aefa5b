// What a file must be before vrxflash asks to program it: a ROM image
// whose header, checksum, PCI data structure and integrity record hold.
// The library checks some of this itself, but only once it runs the flash
// (after the question and the backup), and on a parallel part not at all
// for images of 64 KiB or more; a file that fails here is refused first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::cli {

// Empty when `file` (every byte of the file named `name`) passes; else the
// fault, naming the file. A file that ends before its image is the
// library's to refuse (operation 0 says so), and is not looked at here.
std::string ImageFault(const std::string& name, const std::vector<uint8_t>& file);

}  // namespace vrx::cli
