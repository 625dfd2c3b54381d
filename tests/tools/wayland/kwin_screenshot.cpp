// kwin_screenshot OUTPUT: what KWin shows on OUTPUT (a wl_output name), as a
// binary PPM on stdout, through the module's own screenshot code. KWin gives
// the picture only to a program that an installed .desktop entry names; the
// tests install one for this tool. Exits 1 with KWin's reason otherwise.
#include <cstdio>
#include <string>

#include "KWinScreenShot.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwin_screenshot OUTPUT\n");
    return 2;
  }
  using namespace tessellon::wayland;
  TKWinScreenShot source;
  TScreenShot shot;
  if (!source.Capture(argv[1], std::chrono::milliseconds(10000), shot)) {
    std::fprintf(stderr, "kwin_screenshot: %s\n", source.Failure().c_str());
    return 1;
  }
  const TCaptureLayout& layout = shot.Layout;
  std::printf("P6\n%d %d\n255\n", layout.Width, layout.Height);
  std::string row(static_cast<std::size_t>(layout.Width) * 3, '\0');
  for (int y = 0; y < layout.Height; ++y) {
    const std::uint8_t* source = shot.Pixels.data() + static_cast<std::size_t>(y) * layout.Stride;
    for (int x = 0; x < layout.Width; ++x, source += 4) {  // B, G, R, A
      row[static_cast<std::size_t>(x) * 3] = static_cast<char>(source[2]);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>(source[1]);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>(source[0]);
    }
    std::fwrite(row.data(), 1, row.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
