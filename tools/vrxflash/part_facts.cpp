#include "part_facts.h"

#include <string_view>

#include "core/text.h"
#include "os.h"
#include "part_read.h"
#include "pending_file.h"
#include "report.h"

namespace vrx::cli {

PartLearning LearnPartFacts(Session& session, PartFacts& part, DiagReply& reply) {
  Result failure = Failed(kExitFailed);
  PendingFile scratch(ScratchFilePath("vrxflash-part"), Replace::kRegularFile);
  std::string error;
  if (!scratch.Create(error)) {
    ReportError(error);
    return {PartLearnt::kNoScratchFile, failure};
  }
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = VRX_SAVE_WHOLE_PART;
  SetPath(request->image_path, sizeof request->image_path, scratch.temp());
  const int call = session.Call(*request, reply);
  // The library's "saved" is said of this run's own file, which is no copy.
  if (call != 0) SetText(reply.message, RelayedText(FieldText(reply.message), scratch));
  const std::string_view message = FieldText(reply.message);
  if (call != 0) failure = Failed(call);
  // The read goes through a file of vrxflash's own: when the library could
  // not write it, the system's reason is what the user needs.
  if (call != 0) {
    if (const std::string unwritten = scratch.LibraryWriteFailure(message); !unwritten.empty()) {
      ReportError(unwritten);
      return {PartLearnt::kFailed, failure};
    }
  }
  // What was read through a driver that refused requests says nothing of
  // the part, not even that the configuration does not know it.
  if (MentionsRefusal(message)) return {PartLearnt::kRefused, failure};
  if (reply.rom_capacity == 0)
    return {WhyPartUnread(message) == PartUnread::kSizeUnknown ? PartLearnt::kUnknownPart
                                                               : PartLearnt::kFailed,
            failure};
  part.name = std::string(FieldText(reply.flash_part_name));
  part.size = reply.rom_capacity;
  part.blank = call != 0 && SaysBlank(message);
  // Any other failure of the read (identifying the part changed a byte of
  // it, say) is one the caller must show: the size alone is known.
  if (call != 0 && !part.blank) return {PartLearnt::kFailed, failure};
  part.has_image = call == 0 && reply.file_info.image_length != 0;
  if (part.has_image) part.image = reply.file_info;
  return {PartLearnt::kKnown, Result::Success()};
}

}  // namespace vrx::cli
