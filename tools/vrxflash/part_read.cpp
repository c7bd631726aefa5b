#include "part_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "input_file.h"
#include "os.h"
#include "pending_file.h"
#include "report.h"

namespace vrx::cli {
namespace {

constexpr std::string_view kBlankRomText = "The ROM is blank: ";
constexpr std::string_view kRefusalLine = "The access driver refused ";
constexpr std::string_view kSizeUnknownText = "Flash type unknown: the flash part is not in";

// One call of operation 3 with `source` into `copy`; the call's status.
int SaveInto(Session& session, int16_t source, PendingFile& copy, DiagReply& reply) {
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = source;
  SetPath(request->image_path, sizeof request->image_path, copy.temp());
  std::memset(&reply, 0, sizeof reply);
  return session.Call(*request, reply);
}

}  // namespace

bool SaysBlank(std::string_view message) { return message.starts_with(kBlankRomText); }

bool MentionsRefusal(std::string_view message) {
  while (!message.empty()) {
    const std::size_t end = std::min(message.find('\n'), message.size());
    if (message.substr(0, end).starts_with(kRefusalLine)) return true;
    message.remove_prefix(std::min(end + 1, message.size()));
  }
  return false;
}

PartUnread WhyPartUnread(std::string_view message) {
  if (MentionsRefusal(message)) return PartUnread::kRefused;
  if (message.starts_with(kSizeUnknownText)) return PartUnread::kSizeUnknown;
  return PartUnread::kOther;
}

Result ReadPart(Session& session, std::vector<uint8_t>& part, bool quiet, bool* whole) {
  auto reply = NewReply();
  PendingFile copy(ScratchFilePath("vrxflash-part"), Replace::kRegularFile);
  std::string error;
  if (!copy.Create(error)) {
    if (!quiet) ReportError(error);
    return Failed(kExitFailed);
  }
  int call = SaveInto(session, VRX_SAVE_WHOLE_PART, copy, *reply);
  if (whole != nullptr) *whole = true;
  if (call != 0 && whole != nullptr &&
      WhyPartUnread(FieldText(reply->message)) == PartUnread::kSizeUnknown) {
    // The image its header names can still be compared; it is not the part.
    if (!quiet)
      std::fprintf(stderr,
                   "vrxflash: the flash part is not in the configuration, so its size is not "
                   "known: reading the image alone, as long as its header says\n");
    *whole = false;
    call = SaveInto(session, VRX_SAVE_CURRENT_ROM, copy, *reply);
  }
  if (call != 0) {
    // The library's "saved" is said of this run's own file, which is no copy.
    SetText(reply->message, RelayedText(FieldText(reply->message), copy));
    if (!quiet) session.ShowFailure(call, *reply);
    const std::string unwritten = copy.LibraryWriteFailure(FieldText(reply->message));
    if (!quiet && !unwritten.empty()) ReportError(unwritten);
    return Failed(call);
  }
  if (!ReadWholeFile(copy.temp(), part)) return Failed(kExitFailed);
  return Result::Success();
}

}  // namespace vrx::cli
