#include "file_commands.h"

#include <memory>

#include "args.h"
#include "core/text.h"
#include "diff_text.h"
#include "edits.h"
#include "image_diff.h"
#include "file_size.h"
#include "file_operations.h"
#include "image_damage.h"
#include "image_map.h"
#include "json.h"
#include "map_text.h"
#include "memory_files.h"
#include "register_sets.h"
#include "reply_text.h"
#include "terminal_text.h"

namespace vrx::cli {
namespace {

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
// alone, as the error.
CommandOutput Show(int status, const DiagReply& reply, const std::string& blocks) {
  CommandOutput out;
  out.status = status;
  out.json = ReplyJson(status, reply);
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

CommandOutput Failure(int status, const std::string& error) {
  CommandOutput out;
  out.status = status;
  out.error = error + "\n";
  return out;
}

MemoryFilesPlatform FilesWith(std::span<const uint8_t> file, const std::string& name,
                              const std::tm& now = {}) {
  MemoryFilesPlatform platform(now);
  platform.Put(name, {file.begin(), file.end()});
  return platform;
}

// The library shows a damaged image as it shows a sound one: what is wrong
// with it joins the warnings and the JSON document. A file without 55 AA is
// no image, and the library's own text says so.
CommandOutput WithDamage(CommandOutput out, std::span<const uint8_t> file,
                         const std::string& name) {
  const ImageDamage damage = JudgeImage(file.data(), file.size());
  if (damage.signature) out.error += DamageWarnings(damage, name);
  if (out.json.size() > 2) out.json = "{" + DamageJson(damage) + "," + out.json.substr(1);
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
  return WithDamage(Show(status, *r.reply, ImageInfoText("image file", r.reply->file_info)),
                    file, name);
}

CommandOutput TablesCommand(std::span<const uint8_t> file, const std::string& name) {
  if (CommandOutput refused = SizeCheckCommand(file.size(), name); refused.status != 0) return refused;
  MemoryFilesPlatform platform = FilesWith(file, name);
  Records r = RequestFor(VRX_OP_TABLE_INFO, name);
  const int status = TableInformationFile(platform, *r.request, *r.reply);
  return WithDamage(Show(status, *r.reply, status == 0 ? TablesText(*r.reply) : ""), file, name);
}

CommandOutput MapCommand(std::span<const uint8_t> file, const std::string& name) {
  if (CommandOutput refused = SizeCheckCommand(file.size(), name); refused.status != 0) return refused;
  ImageMap map;
  std::string error;
  if (!MapImage({file.begin(), file.end()}, map, error)) return Failure(1, error);
  CommandOutput out;
  out.text = MapText(map, name);
  const std::string svg = MapSvg(map, name);
  out.bytes.assign(svg.begin(), svg.end());
  return WithDamage(out, file, name);
}

CommandOutput EditCommand(std::span<const uint8_t> file, const std::string& name,
                          const std::string& out_name, const std::vector<std::string>& flags,
                          const std::tm& now) {
  if (CommandOutput refused = SizeCheckCommand(file.size(), name); refused.status != 0) return refused;
  // The flags parsed and checked as edit's command line parses them.
  std::vector<std::string> words = {"vrxflash", "edit"};
  words.insert(words.end(), flags.begin(), flags.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  ParsedArgs args;
  EditOptions edits;
  std::string error;
  if (!ParseArgs(static_cast<int>(argv.size()), argv.data(), 2, EditOptionDefs(), args, error) ||
      !ReadEditOptions(args, edits, error))
    return Failure(64, error);
  if (!args.operands.empty())
    return Failure(64, "extra operand '" + args.operands.front() + "'");

  MemoryFilesPlatform platform = FilesWith(file, name, now);
  Records loaded = RequestFor(VRX_OP_LOAD_COMPARE, name);
  int status = LoadCompareFile(platform, *loaded.request, *loaded.reply);
  if (status != 0) return Show(status, *loaded.reply, "");
  Records tables = RequestFor(VRX_OP_TABLE_INFO, name);
  if (edits.apply_registers != 0) {
    status = TableInformationFile(platform, *tables.request, *tables.reply);
    if (status != 0) return Show(status, *tables.reply, "");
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
  if (MapImage({file.begin(), file.end()}, f.map, f.side.map_error)) f.side.map = &f.map;
}

}  // namespace

CommandOutput DiffCommand(std::span<const uint8_t> a, const std::string& a_name,
                          std::span<const uint8_t> b, const std::string& b_name) {
  for (const auto& [file, name] : {std::pair{a, &a_name}, std::pair{b, &b_name}}) {
    if (CommandOutput refused = SizeCheckCommand(file.size(), *name); refused.status != 0) {
      refused.status = kDiffTrouble;
      return refused;
    }
  }
  InspectedFile fa, fb;
  Inspect(a, a_name, fa);
  Inspect(b, b_name, fb);
  const ImageDiff diff = CompareImages(fa.side, fb.side);
  CommandOutput out;
  out.status = diff.Same() ? kDiffSame : kDiffDiffer;
  out.text = DiffText(diff, a_name, b_name);
  out.json = DiffJson(diff, a_name, b_name);
  return out;
}

}  // namespace vrx::cli
