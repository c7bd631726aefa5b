/*
 * Gives command-line tests a scratch board to run a built program on and the means to inspect what
 * it did. Constructing a board makes a temporary directory with a ROM file and a board file; runs
 * then work inside that directory, and the destructor deletes it, so a board must outlive the
 * processes started on it. One path runs the program through the shell, waits and collects status,
 * stdout and stderr; the other forks and hands back a process ID that the caller must reap with
 * waitpid. JSON output goes through a small recursive reader into a tree that throws on a missing
 * member.
 */
#include "cli_run.h"
#include "builders/integrity_stamp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

// Recursive descent over the text with one shared position: each method starts at i_ and moves it
// past what it accepted. After a false return the position and the partly filled value mean
// nothing, so callers pass the failure straight up.
class JsonReader {
 public:
  explicit JsonReader(const std::string& t) : t_(t) {}
  bool Document(Json& v) {
    if (!Value(v)) return false;
    Blank();
    return i_ == t_.size();
  }

 private:
  void Blank() {
    while (i_ < t_.size() && std::string(" \t\r\n").find(t_[i_]) != std::string::npos) ++i_;
  }
  // Skips blanks even when the character does not match, but takes the character itself only on a
  // match, so Value can test for an optional comma or closing bracket.
  bool Eat(char c) {
    Blank();
    if (i_ < t_.size() && t_[i_] == c) return ++i_, true;
    return false;
  }
  bool Word(const char* w) {
    const std::string s(w);
    if (t_.compare(i_, s.size(), s) != 0) return false;
    i_ += s.size();
    return true;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (i_ < t_.size() && t_[i_] != '"') {
      const unsigned char c = static_cast<unsigned char>(t_[i_++]);
      if (c < 0x20) return false;  // control characters must be escaped
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= t_.size()) return false;
      const char e = t_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (i_ + 4 > t_.size()) return false;
          const unsigned long code = std::stoul(t_.substr(i_, 4), nullptr, 16);
          if (code > 0xFF) return false;  // vrxflash only escapes single bytes
          out += static_cast<char>(code);
          i_ += 4;
          break;
        }
        default: return false;
      }
    }
    // The loop ends at a closing quote or at the end of the text; only the quote makes a complete
    // string.
    return i_ < t_.size() && t_[i_++] == '"';
  }
  bool Value(Json& v) {
    Blank();
    if (i_ >= t_.size()) return false;
    const char c = t_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Json::kObject;
      if (Eat('}')) return true;
      do {
        std::string key;
        Blank();
        if (!String(key) || !Eat(':') || !Value(v.members[key])) return false;
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++i_;
      v.kind = Json::kArray;
      if (Eat(']')) return true;
      do {
        // The element is added first and then parsed in place; nested arrays grow their own items,
        // so this reference stays valid during the recursion.
        v.items.emplace_back();
        if (!Value(v.items.back())) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v.kind = Json::kString;
      return String(v.text);
    }
    if (Word("null")) return v.kind = Json::kNull, true;
    if (Word("true")) return v.kind = Json::kBool, v.boolean = true, true;
    if (Word("false")) return v.kind = Json::kBool, v.boolean = false, true;
    std::size_t used = 0;
    try {
      v.number = std::stod(t_.substr(i_), &used);
    } catch (const std::exception&) {
      return false;
    }
    // stod stops at the first character that is not part of the number, and used says how many it
    // took: for "12, 3" that is 2, leaving i_ on the comma.
    v.kind = Json::kNumber;
    i_ += used;
    return true;
  }

  const std::string& t_;
  std::size_t i_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  const auto it = members.find(key);
  if (it == members.end()) throw std::out_of_range("no member " + key);
  return it->second;
}

bool ParseJson(const std::string& text, Json& value) { return JsonReader(text).Document(value); }

CliBoard::CliBoard(const std::vector<uint8_t>& rom, const std::string& board_lines) {
  std::string pattern = (fs::temp_directory_path() / "vrx-cli-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so the directory's real name is in pattern only
  // after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  dir_ = pattern;
  WriteFile(Path("rom.bin"), rom);
  // The temporary stream is closed at the end of this statement, so the board file is complete on
  // disk before any run can read it.
  std::ofstream(board()) << "vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\n"
                            "flash st-m25p10\nrom rom.bin\npersist 1\nclock virtual\n"
                            "timing datasheet\n"
                         << board_lines << "\n";
}

CliBoard::~CliBoard() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

CliResult CliBoard::Run(const std::vector<std::string>& args, bool sim,
                        const std::string& program) const {
  std::string command = "cd " + ShellQuoted(dir_) +
                        " && env -u VRXVBIOS_BACKEND -u VRXVBIOS_SIM -u VRXVBIOS_HOME " +
                        ShellQuoted(program);
  // The first argument goes before --sim and the rest after it: {"detect", "--no-backup"} becomes
  // detect --sim BOARD --no-backup.
  if (!args.empty()) command += " " + ShellQuoted(args[0]);
  if (sim) command += " --sim " + ShellQuoted(board());
  for (std::size_t i = 1; i < args.size(); ++i) command += " " + ShellQuoted(args[i]);
  command += " <'/dev/null' >" + ShellQuoted(Path(".out")) + " 2>" + ShellQuoted(Path(".err"));
  CliResult r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(Path(".out"));
  r.err = ReadText(Path(".err"));
  // Both capture files sit in the board's directory, so they are removed before returning;
  // otherwise Files() would list them beside what the program left.
  fs::remove(Path(".out"));
  fs::remove(Path(".err"));
  return r;
}

std::vector<uint8_t> CliBoard::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CliBoard::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> CliBoard::Files() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  return names;
}

std::vector<uint8_t> SampleImage(const std::string& name) {
  return CliBoard::ReadFile(VRX_SOURCE_DIR "/data/images/" + name);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LocalMinute() {
  const std::time_t now = std::time(nullptr);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", std::localtime(&now));
  return text;
}

// Looks first at the process's open descriptors, which is where a file without a name can be
// found, then at the directory's names for one ending in the process ID. If the process's
// descriptor list cannot be opened, the first loop is simply empty.
bool HoldsTemporaryFile(int pid, const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code unread;
    const std::string target = fs::read_symlink(entry.path(), unread).string();
    // The slash keeps a sibling such as /tmp/ab from matching /tmp/a. A descriptor closed since
    // the listing cannot be read and is skipped.
    if (unread || !target.starts_with(dir + "/")) continue;
    const std::string name = target.substr(dir.size() + 1);
    if (name.starts_with("#") || name.find(".part-") != std::string::npos) return true;
  }
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename().string().ends_with(".part-" + std::to_string(pid))) return true;
  return false;
}

std::vector<std::string> SortedFiles(const CliBoard& board) {
  std::vector<std::string> files = board.Files();
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> WithDevice(std::vector<uint8_t> image, uint16_t device) {
  // Bytes 0x18 and 0x19 hold the structure's offset, low byte first. Neither it nor the offset is
  // checked against the size, so the image must be long enough for both.
  const uint32_t pcir = image[0x18] | image[0x19] << 8;
  image[pcir + 6] = device & 0xFF;
  image[pcir + 7] = device >> 8;
  // An image with a record gets one that holds it again, as its maker
  // would have built it: only the device differs.
  const uint32_t length = image[2] * 512u;
  // The length byte counts units of 512: 0x60 gives 96 * 512 = 49152. Stamping comes after the
  // device bytes change, since the record has to match the final contents.
  if (RecordOffset(image) != 0 && !StampIntegrityRecord(image, length))
    throw std::runtime_error("no integrity record fits the image");
  return image;
}

// The argument array is built before the fork and points into words, which must stay unchanged
// until the exec. The parent returns at once with the child's ID, or -1 when fork fails; the child
// never returns from here.
int StartVrxflashOn(const CliBoard& board, const std::vector<std::string>& args,
                    const std::array<int, 3>& streams) {
  std::vector<std::string> words = {"vrxflash"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  if (chdir(board.dir().c_str()) != 0) _exit(99);
  unsetenv("VRXVBIOS_BACKEND");
  unsetenv("VRXVBIOS_SIM");
  unsetenv("VRXVBIOS_HOME");
  // dup2 leaves the new descriptor without close-on-exec, so 0..2 survive the exec while the
  // originals close. A source of 0..2 could be overwritten by an earlier turn of this loop, hence
  // the rule that sources lie above 2.
  for (int fd = 0; fd < 3; ++fd) {
    if (streams[fd] == kClosedStream)
      close(fd);
    else if (dup2(streams[fd], fd) != fd)
      _exit(97);
  }
  execv(VRX_BINARY_DIR "/vrxflash", argv.data());
  // Reached only when the exec fails. _exit skips the exit handlers and stdio buffers copied from
  // the test process; 97, 98 and 99 tell the failed step apart.
  _exit(98);
}

int StartVrxflash(const CliBoard& board, const std::vector<std::string>& args,
                  const std::string& out_path, const std::string& err_path) {
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int child = in < 0 || out < 0 || err < 0 ? -1 : StartVrxflashOn(board, args, {in, out, err});
  // The child has its own copies after the fork, so the parent closes its descriptors whether or
  // not the start succeeded.
  for (int fd : {in, out, err})
    if (fd >= 0) close(fd);
  return child;
}

std::string ShellQuoted(const std::string& word) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so it closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

#ifdef VRX_FLASH_REPLY_SHIM
std::string FlashReplyWrapper(const CliBoard& board, const std::string& shim_settings) {
  const std::string path = board.Path("vrxflash-with-verdict");
  // The settings go into the script as raw shell text, while "$@" passes the arguments on word for
  // word. The stream closes here, before the script is made executable and run.
  std::ofstream(path) << "#!/bin/sh\n" VRX_PRELOAD_FLASH_REPLY_SHIM " " << shim_settings
                      << " exec " VRX_BINARY_DIR "/vrxflash \"$@\"\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}
#endif

}  // namespace vrx::test
