// The platform of a recorded or replayed process: the clock, the system's
// version, the access drivers, the service manager, the display driver, the
// registry and the ports pass through a tape; files, the program's path,
// message boxes and the adapter's claim are the host's own and are neither
// written down nor answered from the tape.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace vrx {

// Every exchange of `hardware` written to the recording at `path`; files
// and paths go to `hardware` too. Null (with a text in `error`) when the
// file cannot be written.
std::unique_ptr<Platform> CreateRecordingPlatform(Platform& hardware, const std::string& path,
                                                  std::string& error);

// The recording at `path` answers for the hardware; files and paths are
// `host`'s. Null, with the text that says why, for a file that is not a
// whole recording.
std::unique_ptr<Platform> CreateReplayPlatform(Platform& host, const std::string& path,
                                               std::string& error);

}  // namespace vrx
