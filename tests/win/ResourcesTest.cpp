// The resources as the system reads them back from the built Tessellon.scr,
// whose path the test's environment gives in TESSELLON_SCR.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Product.h"

namespace {

constexpr WORD UsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr WORD Neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

// A build-time text as the resources hold it: code page 1252 read as UTF-16.
std::wstring Wide(const char* text) {
  const int length = MultiByteToWideChar(1252, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(1252, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string SaverPath() {
  const char* path = std::getenv("TESSELLON_SCR");
  return path ? path : "";
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SaverPath().empty()) << "TESSELLON_SCR is not set";
    module_ = LoadLibraryExA(SaverPath().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << SaverPath() << ": error " << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // Every language in which the resource exists.
  std::vector<WORD> Languages(LPCSTR type, LPCSTR name) const {
    std::vector<WORD> languages;
    EnumResourceLanguagesA(module_, type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
    return languages;
  }
  static BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
    return TRUE;
  }

  // The raw bytes of one resource in one language; empty when there is none.
  std::vector<std::uint8_t> Data(LPCSTR type, LPCSTR name, WORD language) const {
    HRSRC info = FindResourceExA(module_, type, name, language);
    if (!info) return {};
    HGLOBAL loaded = LoadResource(module_, info);
    auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    return {bytes, bytes + SizeofResource(module_, info)};
  }

  HMODULE module_ = nullptr;
};

TEST_F(ResourcesTest, String1IsTheProductNameInTheNeutralLanguage) {
  // Strings 0..15 live in block 1.
  EXPECT_EQ(Languages(RT_STRING, MAKEINTRESOURCEA(1)), std::vector<WORD>{Neutral});
  std::array<wchar_t, 128> text{};
  ASSERT_GT(LoadStringW(module_, 1, text.data(), static_cast<int>(text.size())), 0);
  EXPECT_EQ(std::wstring(text.data()), Wide(tessellon::ProductName));
}

TEST_F(ResourcesTest, IconIsOneOpaque16ColourImageOfFourPanes) {
  ASSERT_EQ(Languages(RT_GROUP_ICON, "MAINICON"), std::vector<WORD>{UsEnglish});
  const auto group = Data(RT_GROUP_ICON, "MAINICON", UsEnglish);
  // Group header (reserved, type 1, count) and one 14-byte entry.
  ASSERT_EQ(group.size(), 6u + 14u);
  auto word = [](const std::uint8_t* p) { return static_cast<unsigned>(p[0] | p[1] << 8); };
  EXPECT_EQ(word(&group[2]), 1u);
  ASSERT_EQ(word(&group[4]), 1u);
  const std::uint8_t* entry = &group[6];
  EXPECT_EQ(entry[0], 32);  // width
  EXPECT_EQ(entry[1], 32);  // height
  EXPECT_EQ(entry[2], 16);  // colours
  EXPECT_EQ(word(entry + 6), 4u);  // bits per pixel
  const unsigned id = word(entry + 12);

  const auto image = Data(RT_ICON, MAKEINTRESOURCEA(id), UsEnglish);
  ASSERT_EQ(image.size(), 40u + 16 * 4 + 32 * 16 + 32 * 4);
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64);  // colour bits and mask together
  EXPECT_EQ(header.biBitCount, 4);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));

  // The standard 16-colour palette, as RGB.
  constexpr std::array<COLORREF, 16> Vga = {
      RGB(0, 0, 0),     RGB(128, 0, 0),     RGB(0, 128, 0),   RGB(128, 128, 0),
      RGB(0, 0, 128),   RGB(128, 0, 128),   RGB(0, 128, 128), RGB(192, 192, 192),
      RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
      RGB(0, 0, 255),   RGB(255, 0, 255),   RGB(0, 255, 255), RGB(255, 255, 255)};
  const std::uint8_t* palette = image.data() + 40;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* q = palette + 4 * i;  // blue, green, red, reserved
    EXPECT_EQ(RGB(q[2], q[1], q[0]), Vga[i]) << "palette entry " << i;
  }

  const std::uint8_t* bits = palette + 16 * 4;
  const std::uint8_t* mask = bits + 32 * 16;
  auto pixel = [&](int x, int y) {
    const std::uint8_t byte = bits[(31 - y) * 16 + x / 2];  // bottom row first
    const int index = x % 2 ? byte & 0x0F : byte >> 4;
    const std::uint8_t* q = palette + 4 * index;
    return RGB(q[2], q[1], q[0]);
  };
  int wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      COLORREF expected;
      if (y == 0 || y == 19 || x == 0 || x == 20) expected = RGB(0, 128, 0);
      else if (y < 19) expected = x < 20 ? RGB(255, 0, 0) : RGB(255, 255, 0);
      else expected = x < 20 ? RGB(0, 0, 255) : RGB(128, 0, 128);
      if (pixel(x, y) != expected && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel(x, y)
                      << ", expected " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
  for (int i = 0; i < 32 * 4; ++i) ASSERT_EQ(mask[i], 0) << "mask byte " << i << " is not opaque";
}

// One node of a version resource: key, value (raw) and children, in order.
struct VersionNode {
  std::wstring key;
  std::wstring text;  // the value read as a string (text nodes only)
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;
};

std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

VersionNode ParseVersionNode(const std::uint8_t* base, std::size_t size) {
  auto word = [&](std::size_t at) { return static_cast<std::size_t>(base[at] | base[at + 1] << 8); };
  VersionNode node;
  const std::size_t length = word(0), valueLength = word(2), type = word(4);
  if (length > size || length < 6) throw std::runtime_error("version node overruns its parent");
  std::size_t at = 6;
  while (at + 1 < length && word(at) != 0) node.key += static_cast<wchar_t>(word(at)), at += 2;
  at = Align4(at + 2);
  const std::size_t valueBytes = type == 1 ? valueLength * 2 : valueLength;
  if (at + valueBytes > length) throw std::runtime_error("version value overruns its node");
  node.value.assign(base + at, base + at + valueBytes);
  if (type == 1)
    for (std::size_t i = 0; i + 1 < valueBytes && word(at + i) != 0; i += 2)
      node.text += static_cast<wchar_t>(word(at + i));
  at = Align4(at + valueBytes);
  while (at < length) {
    node.children.push_back(ParseVersionNode(base + at, length - at));
    at = Align4(at + word(at));
  }
  return node;
}

std::string Narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

TEST_F(ResourcesTest, VersionBlockHasTheFixedPartStringsInOrderAndTranslation) {
  ASSERT_EQ(Languages(RT_VERSION, MAKEINTRESOURCEA(1)), std::vector<WORD>{UsEnglish});

  // The fixed part and the translation, through the system's own reader.
  const std::string path = SaverPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00020000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00020000u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileSubtype, 0u);
  EXPECT_EQ(fixed->dwFileDateMS, 0u);
  EXPECT_EQ(fixed->dwFileDateLS, 0u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);

  wchar_t* company = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904E4\\CompanyName",
                             reinterpret_cast<void**>(&company), &length));
  EXPECT_EQ(std::wstring(company), Wide(tessellon::CompanyName));

  // The string block's keys and their order, from the raw resource.
  const auto raw = Data(RT_VERSION, MAKEINTRESOURCEA(1), UsEnglish);
  const VersionNode root = ParseVersionNode(raw.data(), raw.size());
  EXPECT_EQ(Narrow(root.key), "VS_VERSION_INFO");
  const VersionNode* table = nullptr;
  int stringFileInfos = 0;
  for (const auto& child : root.children)
    if (child.key == L"StringFileInfo") {
      ++stringFileInfos;
      ASSERT_EQ(child.children.size(), 1u) << "one string block";
      table = &child.children[0];
    }
  ASSERT_EQ(stringFileInfos, 1);
  EXPECT_EQ(Narrow(table->key), "040904E4");
  const std::vector<std::pair<std::string, std::wstring>> expected = {
      {"CompanyName", Wide(tessellon::CompanyName)},
      {"FileDescription", Wide(tessellon::ProductName)},
      {"FileVersion", L"1.0.2.0"},
      {"InternalName", L""},
      {"LegalCopyright", Wide(tessellon::LegalCopyright)},
      {"LegalTrademarks", L""},
      {"OriginalFilename", L""},
      {"ProductName", Wide(tessellon::ProductName)},
      {"ProductVersion", L"1.02"},
      {"Comments", L""},
  };
  std::vector<std::pair<std::string, std::wstring>> actual;
  for (const auto& entry : table->children) actual.emplace_back(Narrow(entry.key), entry.text);
  EXPECT_EQ(actual, expected);
}

TEST_F(ResourcesTest, ManifestAndFormDescriptionsAreCarried) {
  const auto manifest = Data(RT_MANIFEST, MAKEINTRESOURCEA(1), Neutral);
  const std::string text(manifest.begin(), manifest.end());
  const std::string identity = std::string("name=\"") + tessellon::ProductName + "\"";
  for (const char* needed : {identity.c_str(), "<dpiAware", "true/pm", "PerMonitorV2", "level=\"asInvoker\"",
                             "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\""})
    EXPECT_NE(text.find(needed), std::string::npos) << "manifest lacks " << needed;
  // The program's identity and its controls' assembly both name this build's processor.
#if defined(__x86_64__)
  const std::string architecture = "processorArchitecture=\"amd64\"";
#else
  const std::string architecture = "processorArchitecture=\"x86\"";
#endif
  std::size_t named = 0, mine = 0;
  for (std::size_t at = text.find("processorArchitecture="); at != std::string::npos;
       at = text.find("processorArchitecture=", at + 1)) {
    ++named;
    if (text.compare(at, architecture.size(), architecture) == 0) ++mine;
  }
  EXPECT_EQ(named, 2u);
  EXPECT_EQ(mine, named) << "manifest names another processor than " << architecture;

  for (const char* form : {"TMAINFORM", "TCONFIGUREFORM"}) {
    const auto data = Data(RT_RCDATA, form, Neutral);
    const std::string description(data.begin(), data.end());
    EXPECT_EQ(description.rfind("object ", 0), 0u) << form << " holds no form description";
  }
}

}  // namespace
