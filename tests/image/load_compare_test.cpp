// Operation 0 called directly: a real file, the ROM behind a test window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "core/text.h"
#include "operations/operations.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using test::ImageBuilder;
using test::ImageRecipe;

constexpr char kLoaded[] = "ROM image loaded to Buffer InfoBox.";
constexpr char kSame[] = "ROM contents same as Image File.\nROM image loaded to Buffer InfoBox.";
constexpr char kHostText[] = "Host text. ";

class LoadCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vrx-load-compare-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = (dir_ / "image.rom").string();
    reply_ = std::make_unique<DiagReply>();
    std::memset(reply_.get(), 0, sizeof(DiagReply));
    SetText(reply_->message, kHostText);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The ROM window holds `rom` followed by erased bytes up to 128 KiB.
  void SetRom(std::vector<uint8_t> rom) {
    rom.resize(test::kBufferSize, 0xFF);
    rom_ = std::move(rom);
    ctx_.rom_memory = std::make_unique<test::VectorWindow>(rom_);
  }

  void WriteFile(const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
  }

  int16_t Run() {
    DiagRequest request{};
    SetText(request.image_path, path_);
    return LoadCompareOperation(ctx_, nullptr, request, *reply_);
  }

  std::string Message() const { return reply_->message; }

  // Reply fields read at their byte offsets, as the host reads them.
  template <typename T>
  T At(std::size_t offset) const {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(reply_.get()) + offset, sizeof value);
    return value;
  }
  std::string TextAt(std::size_t offset) const {
    return reinterpret_cast<const char*>(reply_.get()) + offset;
  }

  test::FakePlatform platform_;
  Context ctx_{platform_};
  fs::path dir_;
  std::string path_;
  std::vector<uint8_t> rom_;
  std::unique_ptr<DiagReply> reply_;
};

TEST_F(LoadCompareTest, RomHoldingTheFileIsReportedSameAndTheFileBlockFilled) {
  ImageRecipe recipe;
  recipe.device_id = 0x7A11;
  recipe.text_50 = "2026/03/04 05:06";
  recipe.part_number_text = "113-7A1100-101";
  recipe.config_text = "DGN1";
  recipe.memory_clock = 20000;
  recipe.engine_clock = 25000;
  recipe.header_bytes = {9, 8, 7, 6};
  ImageBuilder image(recipe);
  image.FixChecksum();
  WriteFile(image.Bytes());
  SetRom(image.Bytes());

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Message(), kSame);
  EXPECT_EQ(TextAt(6200), path_);
  constexpr std::size_t kFile = 7224;
  EXPECT_EQ(TextAt(kFile + 0), "2026/03/04 05:06");
  uint32_t sum = 0;
  for (uint8_t b : image.Bytes()) sum += b;
  EXPECT_EQ(At<uint16_t>(kFile + 1024), static_cast<uint16_t>(sum));
  EXPECT_EQ(TextAt(kFile + 1026), "113-7A1100-10");
  EXPECT_EQ(At<uint32_t>(kFile + 1040), 0x06070809u);  // header bytes 9, 8, 7, 6
  EXPECT_EQ(At<uint32_t>(kFile + 1044), 0xC000u);
  EXPECT_EQ(At<uint16_t>(kFile + 1048), 0x1E5A);
  EXPECT_EQ(At<uint16_t>(kFile + 1050), 0x7A11);
  EXPECT_EQ(At<uint16_t>(kFile + 1052), recipe.header_word_28);
  EXPECT_EQ(At<uint16_t>(kFile + 1054), recipe.header_word_30);
  EXPECT_EQ(TextAt(kFile + 1056), "DDR SGRAM w/o DLLs");
  EXPECT_EQ(At<float>(kFile + 2080), 20000.0f);
  EXPECT_EQ(At<float>(kFile + 2084), 25000.0f);
  // The ROM block is not this operation's.
  EXPECT_EQ(At<uint16_t>(4112 + 1050), 0);
}

TEST_F(LoadCompareTest, OneDifferentRomByteAppendsToTheHostsMessage) {
  const ImageBuilder image;
  WriteFile(image.Bytes());
  std::vector<uint8_t> rom = image.Bytes();
  rom[0xBFFF] ^= 0x01;  // the last byte the file gave
  SetRom(rom);

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Message(), std::string(kHostText) + kLoaded);
  EXPECT_EQ(At<uint16_t>(7224 + 1050), 0x7A10);  // the file block is filled all the same
}

TEST_F(LoadCompareTest, WithoutARomMappingTheRomIsNotTheSame) {
  const ImageBuilder image;
  WriteFile(image.Bytes());
  ctx_.rom_memory.reset();
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Message(), std::string(kHostText) + kLoaded);
}

// A file that ends before its header's length is a cut copy, never the
// image, even when the ROM starts with exactly the bytes it holds.
TEST_F(LoadCompareTest, AFileCutShortOfItsImageIsNoImage) {
  const ImageBuilder image;  // header says 48 KiB
  SetRom(image.Bytes());
  struct Case { std::size_t size; uint32_t header_length; };
  const Case cases[] = {
      {20000, 49152}, {0x4000, 49152}, {0xBFFF, 49152},
      {2, 0xFF * 512},  // the length byte is the buffer's 0xFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> file = image.Bytes();
    file.resize(c.size);
    WriteFile(file);
    SetText(reply_->message, kHostText);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Message(), "\"" + path_ + "\" ends after " + std::to_string(c.size) +
                             " bytes, before the end of its image (" +
                             std::to_string(c.header_length) +
                             " bytes): the file is cut short and is not a whole image.");
    EXPECT_EQ(TextAt(6200), "");  // no file block for a cut copy
  }
}

// Every byte the file holds is compared, those past its image too.
TEST_F(LoadCompareTest, BytesPastTheImageAreComparedToo) {
  const ImageBuilder image;
  std::vector<uint8_t> file = image.Bytes();
  file.resize(0xC110, 0x5A);  // a second image behind the first
  WriteFile(file);
  std::vector<uint8_t> rom = file;
  SetRom(rom);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Message(), kSame);

  SetText(reply_->message, kHostText);
  rom[0xC10F] ^= 0x01;
  SetRom(rom);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Message(), std::string(kHostText) + kLoaded);
}

TEST_F(LoadCompareTest, FileLongerThanTheBufferIsReadForItsFirst128KiB) {
  ImageRecipe recipe;
  recipe.length = 0x1FE00;
  const ImageBuilder image(recipe);
  std::vector<uint8_t> file = image.Buffer();  // 128 KiB
  SetRom(file);
  file.resize(file.size() + 0x1000, 0x00);  // bytes the ROM could not hold
  WriteFile(file);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Message(), kSame);
}

TEST_F(LoadCompareTest, FlagsOfAnEarlierImageAreCleared) {
  WriteFile(ImageBuilder().Bytes());  // family 2
  ctx_.bios_info.family_flags[6] = 1;
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ctx_.bios_info.family_flags[2], 1u);
  EXPECT_EQ(ctx_.bios_info.family_flags[6], 0u);
}

TEST_F(LoadCompareTest, FilesThatAreNoRomImageAreRefusedWithTheirPath) {
  const std::vector<std::vector<uint8_t>> files = {
      {},                       // empty: the buffer's 0xFF
      {0x55},                   // the second byte is the buffer's 0xFF
      {0x55, 0x00, 0x60},       // second signature byte wrong
      {0xAA, 0x55, 0x60},       // bytes swapped
  };
  for (const auto& bytes : files) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    WriteFile(bytes);
    SetText(reply_->message, kHostText);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Message(), "\"" + path_ + "\" is not a valid ROM image file.");
    EXPECT_EQ(TextAt(6200), "");  // no file block for a file that is no image
  }
}

TEST_F(LoadCompareTest, MissingFileIsAnOpenError) {
  path_ = (dir_ / "absent.rom").string();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Message(), "File open error.");
}

}  // namespace
}  // namespace vrx
