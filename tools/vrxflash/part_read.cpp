/*
 * Has the library save the flash part to a scratch file, then loads that file into memory. The
 * PendingFile is never committed, so its destructor removes the scratch file on return.
 */
#include "part_read.h"

#include "input_file.h"
#include "os.h"
#include "pending_file.h"
#include "report.h"

namespace vrx::cli {

bool ReadPart(Session& session, std::vector<uint8_t>& part, int& status, bool quiet) {
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = VRX_SAVE_WHOLE_PART;
  auto reply = NewReply();
  PendingFile copy(ScratchFilePath("vrxflash-part"), Replace::kRegularFile);
  std::string error;
  status = kExitFailed;
  if (!copy.Create(error)) {
    if (!quiet) ReportError(error);
    return false;
  }
  SetPath(request->image_path, sizeof request->image_path, copy.temp());
  // Session::Call may fall back to the current image when the part's size is unknown, so success
  // can yield fewer bytes than the part holds.
  if (const int call = session.Call(*request, *reply); call != 0) {
    if (!quiet) session.ShowFailure(call, *reply);
    status = call;
    return false;
  }
  return ReadWholeFile(copy.temp(), part);
}

}  // namespace vrx::cli
