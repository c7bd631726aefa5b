#include "offline.h"

#include <ctime>

#include "file_api.h"
#include "file_operations.h"
#include "files_only_platform.h"

namespace vrx::cli {
namespace {

// Files through the C library, and the system's clock for the edit date
// stamped into an edited image.
class LocalFilesPlatform : public FilesOnlyPlatform {
 public:
  std::tm LocalTime() override {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    return local != nullptr ? *local : std::tm{};
  }
};

}  // namespace

const char* const kNoAdapterLine =
    "vrxflash: no adapter could be reached: shown from the file alone; the comparison with "
    "the ROM and the live register values need the adapter";

int OfflineLoadCompare(const DiagRequest& request, DiagReply& reply) {
  LocalFilesPlatform platform;
  return LoadCompareFile(platform, request, reply);
}

int OfflineTableInformation(const DiagRequest& request, DiagReply& reply) {
  LocalFilesPlatform platform;
  return TableInformationFile(platform, request, reply);
}

int OfflineEdit(const DiagRequest& request, DiagReply& reply) {
  LocalFilesPlatform platform;
  return EditFile(platform, request, reply);
}

}  // namespace vrx::cli
