#include "file_commands.h"

#include <memory>

#include "command_line.h"
#include "core/text.h"
#include "diff_text.h"
#include "edits.h"
#include "escape.h"
#include "image_diff.h"
#include "file_size.h"
#include "file_operations.h"
#include "file_size.h"
#include "image_damage.h"
#include "image_map.h"
#include "json.h"
#include "map_json.h"
#include "map_text.h"
#include "memory_files.h"
#include "register_sets.h"
#include "reply_text.h"
#include "terminal_text.h"

namespace vrx::fileapi {
namespace {

// Both records live on the heap and are value-initialised by make_unique. Moving a Records keeps
// their addresses, so pointers into a reply stay good while it lives.
struct Records {
  std::unique_ptr<DiagRequest> request = std::make_unique<DiagRequest>();
  std::unique_ptr<DiagReply> reply = std::make_unique<DiagReply>();
};

Records RequestFor(int16_t operation, const std::string& image_path) {
  Records r;
  r.request->operation = operation;
  SetText(r.request->image_path, image_path);
  return r;
}

using FileOperation = int (*)(Platform&, const DiagRequest&, DiagReply&);

// One operation on the file, shown as vrxflash shows its reply: on success
// the message, then the blocks after a blank line; on failure the message
// alone, as the error. The JSON is vrxflash's document, with the command's
// own `members`.
CommandOutput Show(int status, const DiagReply& reply, const std::string& blocks,
                   const std::string& members = {}) {
  CommandOutput out;
  out.status = status;
  out.json = ReplyDocument(status, status, reply, members);
  const std::string message = TextLines(TerminalText(FieldText(reply.message), false));
  if (status != 0) {
    out.error = message;
    return out;
  }
  out.text = message;
  if (!message.empty()) out.text += '\n';
  out.text += blocks;
  return out;
}

// A failure before any reply, which vrxflash reports as an error line and,
// with --json, as the error document.
CommandOutput Failure(int status, const std::string& error) {
  CommandOutput out;
  out.status = status;
  out.error = error + "\n";
  out.json = ErrorDocument(error, status);
  return out;
}

MemoryFilesPlatform FilesWith(std::span<const uint8_t> file, const std::string& name,
                              const std::tm& now = {}) {
  MemoryFilesPlatform platform(now);
  platform.Put(name, {file.begin(), file.end()});
  return platform;
}

// A failed operation before the one the command shows: vrxflash reports the
// library's text, and with --json the error document holds it as it is.
CommandOutput EarlierFailure(int status, const DiagReply& reply) {
  CommandOutput out = Show(status, reply, "");
  std::string_view message = FieldText(reply.message);
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  out.json = ErrorDocument(message.empty() ? "failed" : std::string(message), status);
  return out;
}

// The library shows a damaged image as it shows a sound one: what is wrong
// with it joins the warnings (the JSON document has it from DamageJson). A
// file without 55 AA is no image, and the library's own text says so.
CommandOutput Warned(CommandOutput out, const ImageDamage& damage, const std::string& name) {
  if (damage.signature) out.error += DamageWarnings(damage, name);
  return out;
}

}  // namespace

CommandOutput SizeCheckCommand(std::uintmax_t size, const std::string& name) {
  const std::string problem = InspectedSizeProblem(size);
  return problem.empty() ? CommandOutput{} : Failure(1, "cannot read " + name + ": " + problem);
}

CommandOutput InfoCommand(std::span<const uint8_t> file, const std::string& name) {
  if (CommandOutput refused = SizeCheckCommand(file.size(), name); refused.status != 0) return refused;
  MemoryFilesPlatform platform = FilesWith(file, name);
  Records r = RequestFor(VRX_OP_LOAD_COMPARE, name);
  const int status = LoadCompareFile(platform, *r.request, *r.reply);
  const ImageDamage damage = JudgeImage(file.data(), file.size());
  // No adapter: nothing was compared with a ROM.
  const std::string members = RomComparisonJson(false, false) + "," + DamageJson(damage);
  return Warned(Show(status, *r.reply, ImageInfoText("image file", r.reply->file_info), members),
                damage, name);
}

CommandOutput TablesCommand(std::span<const uint8_t> file, const std::string& name) {
  if (CommandOutput refused = SizeCheckCommand(file.size(), name); refused.status != 0) return refused;
  MemoryFilesPlatform platform = FilesWith(file, name);
  Records r = RequestFor(VRX_OP_TABLE_INFO, name);
  const int status = TableInformationFile(platform, *r.request, *r.reply);
  const ImageDamage damage = JudgeImage(file.data(), file.size());
  return Warned(Show(status, *r.reply, status == 0 ? TablesText(*r.reply) : "", DamageJson(damage)),
                damage, name);
}

CommandOutput MapCommand(std::span<const uint8_t> file, const std::string& name) {
  if (CommandOutput refused = SizeCheckCommand(file.size(), name); refused.status != 0) return refused;
  ImageMap map;
  if (Result mapped = MapImage({file.begin(), file.end()}, map); !mapped.ok())
    return Failure(1, EscapedText(name) + ": " + mapped.text);
  const ImageDamage damage = JudgeImage(file.data(), file.size());
  CommandOutput out;
  out.text = MapText(map, name);
  out.json = MapDocument(map, damage);
  const std::string svg = MapSvg(map, name);
  out.bytes.assign(svg.begin(), svg.end());
  return Warned(out, damage, name);
}

CommandOutput EditCommand(std::span<const uint8_t> file, const std::string& name,
                          const std::string& out_name, const std::vector<std::string>& flags,
                          const std::tm& now) {
  // The flags parsed and checked as edit's command line parses them, before
  // the file is read.
  std::vector<std::string> words = {"vrxflash", "edit"};
  words.insert(words.end(), flags.begin(), flags.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  ParsedArgs args;
  EditOptions edits;
  Result read = ParseArgs(static_cast<int>(argv.size()), argv.data(), 2, EditOptionDefs(), args);
  if (read.ok()) read = ReadEditOptions(args, edits);
  if (!read.ok()) return Failure(64, read.text);
  if (!args.operands.empty())
    return Failure(64, "extra operand '" + args.operands.front() + "'");
  if (CommandOutput refused = SizeCheckCommand(file.size(), name); refused.status != 0) return refused;

  MemoryFilesPlatform platform = FilesWith(file, name, now);
  Records loaded = RequestFor(VRX_OP_LOAD_COMPARE, name);
  int status = LoadCompareFile(platform, *loaded.request, *loaded.reply);
  if (status != 0) return EarlierFailure(status, *loaded.reply);
  Records tables = RequestFor(VRX_OP_TABLE_INFO, name);
  if (edits.apply_registers != 0) {
    status = TableInformationFile(platform, *tables.request, *tables.reply);
    if (status != 0) return EarlierFailure(status, *tables.reply);
    if (const std::string unwritten = UnwrittenRegister(edits, *tables.reply, name);
        !unwritten.empty())
      return Failure(1, unwritten);
  }

  Records edit = RequestFor(VRX_OP_SAVE, out_name);
  edit.request->source = 0;
  SetText(edit.request->source_path, name);
  std::vector<std::string> warnings;
  FillEditFields(edits, {&loaded.reply->file_info, edits.apply_registers ? tables.reply.get() : nullptr},
                 *edit.request, warnings);
  std::string warned;
  for (const std::string& w : warnings) warned += w + "\n";
  if (EditsNeedAdapter(*edit.request, loaded.reply->file_info)) {
    CommandOutput out = Failure(1, kClockEditNeedsAdapter);
    out.error = warned + out.error;
    return out;
  }
  status = EditFile(platform, *edit.request, *edit.reply);
  CommandOutput out = Show(status, *edit.reply, ImageInfoText("edited image", edit.reply->file_info));
  out.error = warned + out.error;
  if (const std::vector<uint8_t>* edited = platform.Get(out_name); status == 0 && edited)
    out.bytes = *edited;
  return out;
}

namespace {

// One file as the comparison reads it: its information, its tables and its
// map, each from the code the commands of their own use.
struct InspectedFile {
  Records info = RequestFor(VRX_OP_LOAD_COMPARE, "");
  Records tables = RequestFor(VRX_OP_TABLE_INFO, "");
  ImageMap map;
  DiffSide side;
};

void Inspect(std::span<const uint8_t> file, const std::string& name, InspectedFile& f) {
  MemoryFilesPlatform platform = FilesWith(file, name);
  SetText(f.info.request->image_path, name);
  SetText(f.tables.request->image_path, name);
  f.side.bytes = file;
  f.side.info_status = LoadCompareFile(platform, *f.info.request, *f.info.reply);
  f.side.info = f.info.reply.get();
  f.side.tables_status = TableInformationFile(platform, *f.tables.request, *f.tables.reply);
  f.side.tables = f.tables.reply.get();
  if (Result mapped = MapImage({file.begin(), file.end()}, f.map); mapped.ok())
    f.side.map = &f.map;
  else
    f.side.map_error = std::move(mapped.text);
}

}  // namespace

ImageDiff DiffFiles(std::span<const uint8_t> a, const std::string& a_name,
                    std::span<const uint8_t> b, const std::string& b_name) {
  InspectedFile fa, fb;
  Inspect(a, a_name, fa);
  Inspect(b, b_name, fb);
  return CompareImages(fa.side, fb.side);
}

CommandOutput DiffCommand(std::span<const uint8_t> a, const std::string& a_name,
                          std::span<const uint8_t> b, const std::string& b_name) {
  for (const auto& [file, name] : {std::pair{a, &a_name}, std::pair{b, &b_name}}) {
    if (const std::string problem = InspectedSizeProblem(file.size()); !problem.empty())
      return Failure(kDiffTrouble, "cannot read " + *name + ": " + problem);
  }
  const ImageDiff diff = DiffFiles(a, a_name, b, b_name);
  CommandOutput out;
  out.status = diff.Same() ? kDiffSame : kDiffDiffer;
  out.text = DiffText(diff, a_name, b_name);
  out.json = DiffJson(diff, a_name, b_name);
  return out;
}

}  // namespace vrx::fileapi
