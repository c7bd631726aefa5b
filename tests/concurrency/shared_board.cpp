/*
 * Builds the temporary board and the helpers that the concurrency tests share. Board() does this
 * once per process: MakeBoard writes the ROM and board files, then sets the environment variables
 * that name them. A test has to call Board() before its first VRX_Diag, which picks up that
 * environment. Request and Reply give zeroed structures for the call, and Rom reads back what a
 * flash left on disk.
 */
#include "shared_board.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/text.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

SharedBoard MakeBoard() {
  SharedBoard board;
  // The clock count in the name keeps runs started at different times out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() /
                       ("vrx-concurrency-" + std::to_string(fs::file_time_type::clock::now()
                                                                .time_since_epoch()
                                                                .count()));
  fs::create_directories(dir);
  board.dir = dir.string();
  board.board_path = board.Path("board.board");
  board.first_image = ReadBytes(VRX_SOURCE_DIR "/data/images/sample-7a10.rom");
  board.second_image = ReadBytes(VRX_SOURCE_DIR "/data/images/sample-7a10-v2.rom");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything can open it.
  std::ofstream(board.board_path) << "vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\n"
                                     "flash st-m25p10\nprotect on\nrom rom.bin\npersist 1\n"
                                     "os nt\nclock virtual\ntiming datasheet\n";
  WriteBytes(board.Path("rom.bin"), board.first_image);
  const std::pair<const char*, std::string> environment[] = {
      {"VRXVBIOS_HOME", VRX_BINARY_DIR}, {"VRXVBIOS_BACKEND", "sim"},
      {"VRXVBIOS_SIM", board.board_path}};
  for (const auto& [name, value] : environment) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
  }
  return board;
}

}  // namespace

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> SharedBoard::Rom(const std::vector<uint8_t>& image) const {
  std::vector<uint8_t> rom = ReadBytes(Path("rom.bin"));
  // Only a longer ROM is cut. A shorter one is returned as it is, so comparing it with the image
  // fails instead of passing on padding.
  if (rom.size() > image.size()) rom.resize(image.size());
  return rom;
}

// Removes the board's directory when the test program ends (a forked
// child ends with _exit and leaves it to its parent).
struct RemovedAtExit {
  std::string dir;
  ~RemovedAtExit() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

const SharedBoard& Board() {
  static const SharedBoard board = MakeBoard();
  // Built after the board and so destroyed before it; it holds its own copy of the path.
  static const RemovedAtExit remover{board.dir};
  return board;
}

std::unique_ptr<DiagRequest> Request(int16_t operation, const std::string& image_path) {
  auto request = std::make_unique<DiagRequest>();
  std::memset(request.get(), 0, sizeof *request);
  request->operation = operation;
  request->source = 1;  // a save writes the adapter's ROM
  SetText(request->image_path, image_path);
  return request;
}

std::unique_ptr<DiagReply> Reply() {
  auto reply = std::make_unique<DiagReply>();
  std::memset(reply.get(), 0, sizeof *reply);
  return reply;
}

void SetProgress(DiagRequest& request, VRX_ProgressCallback callback) {
  // Copies the pointer value itself, not what it points to.
  std::memcpy(request.progress_callback, &callback, sizeof callback);
}

}  // namespace vrx::test
