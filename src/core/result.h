// The outcome of a step inside the library: status 0 and no text when it
// succeeded, else its status and the text that says why. An operation turns
// it into the reply's status and message where it ends; the public record
// and its texts are not changed by it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vrx {

struct Result {
  int16_t status = 0;
  std::string text;

  static Result Success() { return {}; }
  static Result Failure(std::string why, int16_t status = 1) { return {status, std::move(why)}; }
  bool ok() const { return status == 0; }
};

}  // namespace vrx
