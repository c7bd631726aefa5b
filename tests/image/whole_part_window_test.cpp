// The whole-part save on a ROM window smaller than the part: the window's
// end is never read past, and the reply says how much of the part it shows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "config/config_tables.h"
#include "core/text.h"
#include "operations/operations.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

// Counts every access at or past the window's end.
class BoundedWindow : public test::VectorWindow {
 public:
  explicit BoundedWindow(std::vector<uint8_t>& bytes) : VectorWindow(bytes), size_(bytes.size()) {}
  uint8_t Read8(uint32_t o) override {
    if (o >= size_) ++past_end;
    return VectorWindow::Read8(o);
  }
  int past_end = 0;

 private:
  std::size_t size_;
};

TEST(SaveWholePartWindow, AWindowSmallerThanThePartIsNotReadPast) {
  test::FakePlatform platform;
  Context ctx(platform);
  test::FakeBackend& fake = test::InstallFakeBackend(ctx);
  ctx.config = std::make_unique<ConfigTables>();
  AsicEntry& e = ctx.config->asics[ctx.config->asic_count++];
  std::memset(&e, 0, sizeof e);
  std::strncpy(e.kind, "asic_sf", sizeof e.kind);
  e.device_mask = 0xFFFF;
  e.device_id = 0x7A10;
  e.rom_param1 = 0xFFFF;
  ctx.adapter.device_id = 0x7A10;
  fake.registers[0xE4] = 11u << 20;  // ST M25P10: a 128 KiB part

  test::ImageBuilder builder;
  builder.FixChecksum();
  std::vector<uint8_t> shown = builder.Bytes();
  shown.resize(0x10000, 0x5A);  // the window shows the part's first 64 KiB only
  auto window = std::make_unique<BoundedWindow>(shown);
  BoundedWindow* bounded = window.get();
  ctx.rom_memory = std::move(window);

  const fs::path dir =
      fs::temp_directory_path() /
      ("vrx-whole-window-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  const std::string target = (dir / "whole.rom").string();
  DiagRequest request{};
  request.operation = VRX_OP_SAVE;
  request.source = VRX_SAVE_WHOLE_PART;
  SetText(request.image_path, target);
  auto reply = std::make_unique<DiagReply>();
  std::memset(reply.get(), 0, sizeof(DiagReply));

  EXPECT_EQ(SaveOperation(ctx, nullptr, request, *reply), 0) << reply->message;
  EXPECT_EQ(std::string(reply->message),
            "Current ROM Image saved to file \"" + target +
                "\" and to Buffer InfoBox.\nFlash part saved as far as the ROM window reaches: "
                "65536 of 131072 bytes. The adapter shows no more of the part than that, so the "
                "file is not a backup of the whole part: the part's last 65536 bytes are not in "
                "it.\n");
  std::vector<uint8_t> saved;
  {
    // Closed before the folder is removed: Windows keeps an open file.
    std::ifstream in(target, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(saved, shown);
  EXPECT_EQ(bounded->past_end, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vrx
