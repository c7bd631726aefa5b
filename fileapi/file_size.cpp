/*
 * Turns a size over the limit into the reason text; a file of exactly 16777216 bytes still passes.
 */
#include "file_size.h"

namespace vrx::fileapi {

std::string InspectedSizeProblem(std::uintmax_t size) {
  if (size <= kLargestInspectedFile) return {};
  return "it holds " + std::to_string(size) +
         " bytes, more than the largest expansion ROM a PCI device can decode (" +
         std::to_string(kLargestInspectedFile) + " bytes)";
}

}  // namespace vrx::fileapi
