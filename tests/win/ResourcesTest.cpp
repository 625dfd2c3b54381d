// The resources as the system reads them back from the built Tessellon.scr,
// whose path the test's environment gives in TESSELLON_SCR.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Product.h"

namespace {

// The icon and the version block are looked up under this language, 0x0409; the strings, the
// manifest and the form descriptions under the neutral one.
constexpr WORD UsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr WORD Neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

// A build-time text as the resources hold it: code page 1252 read as UTF-16.
std::wstring Wide(const char* text) {
  // The length -1 makes the count include the terminator: three characters give 4. The buffer
  // needs that room, and the last element is cut off again before returning.
  const int length = MultiByteToWideChar(1252, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(1252, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string SaverPath() {
  const char* path = std::getenv("TESSELLON_SCR");
  // A std::string must not be built from a null pointer, so an unset variable becomes an empty
  // path, which SetUp reports as a failure.
  return path ? path : "";
}

// Maps the built saver as data and gives the tests two views of it: Languages lists the
// translations of a resource, Data copies its bytes. The system's own loaders work on the same
// module handle.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SaverPath().empty()) << "TESSELLON_SCR is not set";
    // Loaded this way, none of the saver's code runs and its imports are not resolved; the file
    // serves purely as a container of resources.
    module_ = LoadLibraryExA(SaverPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << SaverPath() << ": error " << GetLastError();
  }
  void TearDown() override {
    // Runs even when SetUp failed, so the handle may still be null here.
    if (module_) FreeLibrary(module_);
  }

  // Every language in which the resource exists.
  std::vector<WORD> Languages(LPCSTR type, LPCSTR name) const {
    std::vector<WORD> languages;
    // A missing resource leaves the list empty. The tests compare the whole list, so a second
    // translation fails them just as a missing one does.
    EnumResourceLanguagesA(module_, type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
    return languages;
  }
  // The system calls this without an object, so the list travels in the parameter. TRUE asks for
  // the next language.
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
    // The locked bytes belong to the module; the copy stays valid after it is unloaded.
    return {bytes, bytes + SizeofResource(module_, info)};
  }

  HMODULE module_ = nullptr;
};

TEST_F(ResourcesTest, String1IsTheProductNameInTheNeutralLanguage) {
  // Strings 0..15 live in block 1.
  EXPECT_EQ(Languages(RT_STRING, MAKEINTRESOURCEA(1)), std::vector<WORD>{Neutral});
  std::array<wchar_t, 128> text{};
  // The 1 here is the number of the string, while the 1 given to Languages above is the number of
  // its block.
  ASSERT_GT(LoadStringW(module_, 1, text.data(), static_cast<int>(text.size())), 0);
  EXPECT_EQ(std::wstring(text.data()), Wide(tessellon::ProductName));
}

// The drawing: four panes divided by dark-green lines. At 32 pixels the lines
// are row 0, column 0, row 19 and column 20, one pixel wide; red top left,
// yellow top right, blue bottom left, purple bottom right. At N pixels each
// line starts at its place times N / 32 and is N / 32 pixels wide, at least 1.
COLORREF IconPixel(int x, int y, int size) {
  // Integer division rounds down. At 24 pixels the width would be 0 and becomes 1, the row is 456
  // / 32 = 14 and the column 480 / 32 = 15. At 256 pixels the lines are 8 wide and start at 152
  // and 160. The lines are tested before the panes, so they win where both could apply.
  const int width = size / 32 > 0 ? size / 32 : 1;
  const int row = 19 * size / 32, column = 20 * size / 32;
  if (y < width || x < width || (y >= row && y < row + width) || (x >= column && x < column + width))
    return RGB(0, 128, 0);
  if (y < row) return x < column ? RGB(255, 0, 0) : RGB(255, 255, 0);
  return x < column ? RGB(0, 0, 255) : RGB(128, 0, 128);
}

TEST_F(ResourcesTest, IconHoldsTheDrawingAtEverySizeOpaque) {
  ASSERT_EQ(Languages(RT_GROUP_ICON, "MAINICON"), std::vector<WORD>{UsEnglish});
  const auto group = Data(RT_GROUP_ICON, "MAINICON", UsEnglish);
  // Reads two bytes, lowest first, at any offset and without regard to alignment.
  auto word = [](const std::uint8_t* p) { return static_cast<unsigned>(p[0] | p[1] << 8); };
  ASSERT_GE(group.size(), 6u);
  // Type 1 marks a group of icons; a group of cursors has 2.
  EXPECT_EQ(word(&group[2]), 1u);
  const unsigned count = word(&group[4]);
  // A header of 6 bytes and 14 for each image, 76 bytes for five. The exact match keeps the entry
  // offsets in the loop within the data.
  ASSERT_EQ(group.size(), 6u + 14u * count);

  std::vector<int> sizes;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint8_t* entry = &group[6 + 14 * i];
    // The size is held in one byte, where 256 does not fit and is written as 0.
    const int size = entry[0] ? entry[0] : 256;
    sizes.push_back(size);
    SCOPED_TRACE("the " + std::to_string(size) + "-pixel image");
    EXPECT_EQ(entry[1], entry[0]);    // square
    EXPECT_EQ(word(entry + 6), 32u);  // bits per pixel
    // The last word of an entry is the number of the RT_ICON resource that holds the image itself.
    const auto image = Data(RT_ICON, MAKEINTRESOURCEA(word(entry + 12)), UsEnglish);
    // Enough bytes for both reads that follow: the 8-byte signature and the 40-byte bitmap header.
    ASSERT_GT(image.size(), 40u);
    static const std::uint8_t Png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool png = std::memcmp(image.data(), Png, sizeof Png) == 0;
    EXPECT_EQ(png, size == 256) << "only the 256-pixel image is a PNG";
    if (!png) {
      BITMAPINFOHEADER header;
      std::memcpy(&header, image.data(), sizeof header);
      EXPECT_EQ(header.biWidth, size);
      EXPECT_EQ(header.biHeight, 2 * size);  // colour bits and mask together
      EXPECT_EQ(header.biBitCount, 32);
    }

    // The pixels as the system reads the image, drawn over a colour the
    // drawing does not have: an opaque image covers it everywhere.
    HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()), TRUE,
                                          0x00030000, size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << "error " << GetLastError();
    BITMAPINFO info{};
    // The negative height puts the top row first in memory, so pixel (x, y) is at y * size + x,
    // the same way round as in IconPixel.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + size * size, 0x00010203u);
    EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
    // GDI may hold drawing calls back in a batch. They have to be finished before the bitmap's
    // memory is read directly.
    GdiFlush();
    int wrong = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const std::uint32_t p = pixels[y * size + x];
        // The bitmap keeps red in the high byte and COLORREF in the low one: red is 0x00FF0000
        // here and 0x000000FF there. The top byte is dropped.
        const COLORREF actual = RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
        // Every wrong pixel is counted, but just the first five are described, so a wholly wrong
        // image does not flood the log.
        if (actual != IconPixel(x, y, size) && ++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << actual << ", expected "
                        << IconPixel(x, y, size);
      }
    EXPECT_EQ(wrong, 0);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyIcon(icon);
  }
  // The order in the group counts as well as the set of sizes.
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
}

// One node of a version resource: key, value (raw) and children, in order.
struct VersionNode {
  std::wstring key;
  std::wstring text;  // the value read as a string (text nodes only)
  // For a text node this still includes the terminator, which the text above leaves out.
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;
};

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Reads one node and, by calling itself, those inside it. A node is three words (length, value
// length, type), the key with its terminator, the value and then the children, with the value and
// each child starting on a multiple of four. Offsets count from the node's own start, which works
// because nodes themselves begin on such a multiple.
VersionNode ParseVersionNode(const std::uint8_t* base, std::size_t size) {
  auto word = [&](std::size_t at) { return static_cast<std::size_t>(base[at] | base[at + 1] << 8); };
  VersionNode node;
  const std::size_t length = word(0), valueLength = word(2), type = word(4);
  // The lower bound also matters for the loop over the children: a length of 0 would never move it
  // forward.
  if (length > size || length < 6) throw std::runtime_error("version node overruns its parent");
  std::size_t at = 6;
  while (at + 1 < length && word(at) != 0) node.key += static_cast<wchar_t>(word(at)), at += 2;
  // Steps over the key's terminator and the padding. "VS_VERSION_INFO" has 15 characters, so the
  // key ends at 6 + 30 = 36 and the value starts at 40.
  at = Align4(at + 2);
  // Text nodes give the length of their value in characters, the others in bytes: a text of 5
  // characters takes 10 bytes.
  const std::size_t valueBytes = type == 1 ? valueLength * 2 : valueLength;
  if (at + valueBytes > length) throw std::runtime_error("version value overruns its node");
  node.value.assign(base + at, base + at + valueBytes);
  if (type == 1)
    for (std::size_t i = 0; i + 1 < valueBytes && word(at + i) != 0; i += 2)
      node.text += static_cast<wchar_t>(word(at + i));
  at = Align4(at + valueBytes);
  while (at < length) {
    // The child gets just what remains of this node, so a length that runs past the parent is
    // refused.
    node.children.push_back(ParseVersionNode(base + at, length - at));
    // A node's length does not include the padding after it, hence the rounding before the next
    // sibling.
    at = Align4(at + word(at));
  }
  return node;
}

// Cuts each character down to one byte, which is enough for the plain ASCII keys compared here.
std::string Narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

TEST_F(ResourcesTest, VersionBlockHasTheFixedPartStringsInOrderAndTranslation) {
  ASSERT_EQ(Languages(RT_VERSION, MAKEINTRESOURCEA(1)), std::vector<WORD>{UsEnglish});

  // The fixed part and the translation, through the system's own reader.
  const std::string path = SaverPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // The pointers from VerQueryValue point into this buffer, so it must live as long as they are
  // used.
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
  ASSERT_TRUE(
      VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // Four bytes are a single pair of language and code page. 0x0409 and 1252, which is 0x04E4, also
  // make up the name of the string block, 040904E4.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);

  wchar_t* company = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904E4\\CompanyName",
                             reinterpret_cast<void**>(&company), &length));
  EXPECT_EQ(std::wstring(company), Wide(tessellon::CompanyName));

  // The string block's keys and their order, from the raw resource.
  const auto raw = Data(RT_VERSION, MAKEINTRESOURCEA(1), UsEnglish);
  // The system's reader finds a string by its name and so cannot show the order or an extra entry;
  // the parsed tree can.
  const VersionNode root = ParseVersionNode(raw.data(), raw.size());
  EXPECT_EQ(Narrow(root.key), "VS_VERSION_INFO");
  // Points into root. The assertion on the count below keeps it from being used while null.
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
  // Compared as a whole list: a missing, added, changed or moved string fails.
  EXPECT_EQ(actual, expected);
}

TEST_F(ResourcesTest, ManifestAndFormDescriptionsAreCarried) {
  const auto manifest = Data(RT_MANIFEST, MAKEINTRESOURCEA(1), Neutral);
  const std::string text(manifest.begin(), manifest.end());
  // Kept in a variable because the list below holds a bare pointer to its characters.
  const std::string identity = std::string("name=\"") + tessellon::ProductName + "\"";
  for (const char* needed : {identity.c_str(), "<dpiAware", "true/pm", ">PerMonitorV2, PerMonitor<",
                             "level=\"asInvoker\"", "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"",
                             // Windows 7, 8, 8.1, and 10 with 11
                             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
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
    // The comparison takes in the closing quote, so a longer processor name does not match.
    if (text.compare(at, architecture.size(), architecture) == 0) ++mine;
  }
  // Without the fixed count a manifest that names no processor would pass the next check with 0
  // equal to 0.
  EXPECT_EQ(named, 2u);
  EXPECT_EQ(mine, named) << "manifest names another processor than " << architecture;

  for (const char* form : {"TMAINFORM", "TCONFIGUREFORM"}) {
    const auto data = Data(RT_RCDATA, form, Neutral);
    const std::string description(data.begin(), data.end());
    // A search backwards from position 0 can match nowhere but at the start, so this asks whether
    // the text begins with the word.
    EXPECT_EQ(description.rfind("object ", 0), 0u) << form << " holds no form description";
  }
}

}  // namespace
