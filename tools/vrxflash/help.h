// The --help texts.
#pragma once

namespace vrx::cli {

extern const char* const kVersion;
extern const char* const kMainHelp;
extern const char* const kInfoHelp;
extern const char* const kDetectHelp;
extern const char* const kFlashHelp;
extern const char* const kSaveHelp;
extern const char* const kEditHelp;
extern const char* const kTablesHelp;
extern const char* const kRawHelp;
extern const char* const kVerifyHelp;
extern const char* const kListHelp;
extern const char* const kRecordingHelp;
extern const char* const kMapHelp;
extern const char* const kRestoreHelp;
extern const char* const kDiffHelp;

}  // namespace vrx::cli
