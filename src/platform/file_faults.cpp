#include "platform/file_faults.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace vrx {
namespace {

struct PlantedSteps {
  std::mutex lock;
  std::string part[4];  // indexed by FileStep; empty: the step works
};

PlantedSteps& Planted() {
  static PlantedSteps* planted = [] {
    auto* p = new PlantedSteps;
    const char* env = std::getenv("VRX_FAIL_FILE_STEP");
    for (std::string_view rest = env != nullptr ? env : ""; !rest.empty();) {
      const std::size_t end = std::min(rest.find(';'), rest.size());
      const std::string_view value = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      for (auto [name, step] : {std::pair{std::string_view("close:"), FileStep::kClose},
                                std::pair{std::string_view("sync:"), FileStep::kSync},
                                std::pair{std::string_view("unnamed:"), FileStep::kUnnamed},
                                std::pair{std::string_view("size:"), FileStep::kSize}})
        if (value.substr(0, name.size()) == name)
          p->part[static_cast<int>(step)] = std::string(value.substr(name.size()));
    }
    return p;
  }();
  return *planted;
}

}  // namespace

void FailFileStep(FileStep step, const std::string& path_part) {
  PlantedSteps& planted = Planted();
  std::lock_guard<std::mutex> hold(planted.lock);
  planted.part[static_cast<int>(step)] = path_part;
}

bool FileStepFails(FileStep step, const std::string& path) {
  PlantedSteps& planted = Planted();
  std::lock_guard<std::mutex> hold(planted.lock);
  const std::string& part = planted.part[static_cast<int>(step)];
  return !part.empty() && path.find(part) != std::string::npos;
}

}  // namespace vrx
