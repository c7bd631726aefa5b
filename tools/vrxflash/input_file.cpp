#include "input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "command_inputs.h"
#include "file_api.h"
#include "file_size.h"
#include "path_text.h"
#include "platform/regular_file.h"
#include "report.h"

namespace vrx::cli {
namespace {

// Why the library's open refused `path`: the system's reason when the open
// itself failed, else the kind of file it is.
std::string RefusalReason(const std::string& path, int open_errno) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(PathOf(path), ec);
  if (ec || !fs::exists(status)) return std::strerror(open_errno ? open_errno : ENOENT);
  if (fs::is_directory(status)) return "it is a directory";
  if (!fs::is_regular_file(status)) return "it is not a regular file (a FIFO, a device or a socket)";
  return std::strerror(open_errno ? open_errno : EACCES);
}

// A file read to be inspected is bound by the file commands' own rule,
// shared with the web page; one to be programmed or compared with the part
// by the part's size.
std::string TooLargeReason(std::uintmax_t size, std::uintmax_t limit) {
  if (limit == kLargestInspectedFile) return InspectedSizeProblem(size);
  return "it holds " + std::to_string(size) + " bytes, more than the largest flash part (" +
         std::to_string(limit) + " bytes)";
}

// The open file; null with `reason` set. Its size is checked before a
// byte is read.
std::FILE* OpenInput(const std::string& path, std::uintmax_t limit, std::string& reason) {
  errno = 0;
  std::FILE* f = OpenRegularFile(path, FileMode::kRead);
  if (f == nullptr) {
    reason = RefusalReason(path, errno);
    return nullptr;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    reason = std::strerror(errno);
  } else if (static_cast<std::uintmax_t>(size) > limit) {
    reason = TooLargeReason(static_cast<std::uintmax_t>(size), limit);
  }
  if (reason.empty()) return f;
  std::fclose(f);
  return nullptr;
}

}  // namespace

std::string InputReason(const std::string& path, std::uintmax_t limit) {
  std::string reason;
  if (std::FILE* f = OpenInput(path, limit, reason)) std::fclose(f);
  return reason;
}

std::string InputProblem(const std::string& path, std::uintmax_t limit) {
  const std::string reason = InputReason(path, limit);
  return reason.empty() ? reason : "cannot read " + path + ": " + reason;
}

bool Readable(const std::string& path, std::uintmax_t limit) {
  const std::string problem = InputProblem(path, limit);
  if (!problem.empty()) ReportError(problem);
  NoteInput(path);
  return problem.empty();
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::uintmax_t limit) {
  std::string reason;
  std::FILE* f = OpenInput(path, limit, reason);
  if (f == nullptr) {
    ReportError("cannot read " + path + ": " + reason);
    return false;
  }
  // Chunks are appended to `bytes`, which is not cleared first. At the default limit of 131072
  // bytes, 32 full chunks reach the limit and one more read is still made; any byte it yields
  // shows that the file grew.
  uint8_t chunk[4096];
  // The limit holds even for a file that grows while it is read.
  for (std::size_t n; bytes.size() <= limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) ReportError("cannot read " + path + ": " + std::strerror(errno));
  else if (bytes.size() > limit) ReportError("cannot read " + path + ": it grew while it was read");
  return !failed && bytes.size() <= limit;
}

}  // namespace vrx::cli
