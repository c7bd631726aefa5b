#include "core/rom_image.h"

#include <new>

namespace vrx {

std::unique_ptr<RomImage> NewRomImage() {
  std::unique_ptr<RomImage> image(new (std::nothrow) RomImage);
  if (image) image->Erase();
  return image;
}

}  // namespace vrx
