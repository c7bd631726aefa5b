/*
 * Runs the library's operations with a Platform and, where one takes an adapter, a null adapter.
 * The edit goes from a source path to a destination path: the head is edited in the image buffer
 * and written, the tail of a long source follows it unchanged, and the result is parsed again to
 * fill the reply. A failed edit puts its reason in reply.message and returns 1.
 */
#include "file_operations.h"

#include <memory>
#include <string>

#include "core/context.h"
#include "core/text.h"
#include "edit/edited_file.h"
#include "image/bios_info.h"
#include "long_source.h"
#include "memory_files.h"
#include "operations/operations.h"

namespace vrx::fileapi {
namespace {

int Fail(DiagReply& reply, std::string_view text) {
  SetText(reply.message, text);
  return 1;
}

}  // namespace

const char* const kClockEditNeedsAdapter =
    "a clock edit needs the adapter: it reads the adapter's PLL reference divider; nothing was "
    "written";

int LoadCompareFile(Platform& platform, const DiagRequest& request, DiagReply& reply) {
  Context ctx(platform);
  return LoadCompareOperation(ctx, nullptr, request, reply);
}

int TableInformationFile(Platform& platform, const DiagRequest& request, DiagReply& reply) {
  Context ctx(platform);
  return TableInformationOperation(ctx, nullptr, request, reply);
}

bool EditsNeedAdapter(const DiagRequest& request, const DiagImageInfo& source) {
  // The request is in MHz and the image in 10 kHz units, so 200 MHz is compared as 20000.
  return request.memory_clock_mhz * 100.0f != source.memory_clock ||
         request.engine_clock_mhz * 100.0f != source.engine_clock;
}

int EditFile(Platform& platform, const DiagRequest& request, DiagReply& reply) {
  // A source longer than the buffer is edited from its head (long_source.h).
  MemoryFilesPlatform head(platform.LocalTime());
  std::vector<uint8_t> tail;
  const bool long_source =
      SplitLongSource(platform, std::string(FieldText(request.source_path)), head, tail);
  // Only the source is read through this context; the result goes out through the caller's
  // platform.
  Context ctx(long_source ? static_cast<Platform&>(head) : platform);
  std::unique_ptr<RomImage> image = NewRomImage();
  if (!image) return Fail(reply, "Memory allocation error.");
  EditedFile edited;
  if (Result read = EditImageFile(ctx, request, *image, edited); !read.ok())
    return Fail(reply, read.text);
  const uint32_t length = edited.length;
  const std::string path(FieldText(request.image_path));
  // Comes after the edit, so that a refused one returns before the destination is opened here.
  std::unique_ptr<File> out = platform.OpenFile(path, FileMode::kWrite);
  if (!out) return Fail(reply, "File open error.");
  const bool written = out->Write(image->bytes, length) == length &&
                       (tail.empty() || out->Write(tail.data(), tail.size()) == tail.size());
  // Close stands first in the test so that it runs even after a short write.
  if (!out->Close() || !written) return Fail(reply, "File write error.");

  SetText(reply.message,
          Printf("Edited ROM Image saved to file \"%s\" and to Buffer InfoBox.\n", path.c_str()));
  AppendText(reply.message, edited.report);
  BiosInfo info;
  // The file is already written here: a parse failure replaces the success text but leaves the
  // file in place.
  if (!ParseBiosInfo(ctx, image->bytes, info).ok()) return Fail(reply, "Error in accessing ROM.");
  SetText(reply.file_path, path);
  FillImageInfo(info, reply.file_info);
  return 0;
}

}  // namespace vrx::fileapi
