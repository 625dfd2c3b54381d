// tessellon-render as a user runs it: its frames against a replay of the
// core's painters, its WebP decoded by libwebp, its bytes run to run, its errors.
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CubePainter.h"
#include "OffscreenHosts.h"
#include "OutputFile.h"
#include "PngImage.h"
#include "PreviewPainter.h"
#include "Random.h"
#include "SaverTables.h"

namespace tessellon::render {
namespace {

namespace fs = std::filesystem;

struct TRun {
  int Code = -1;
  std::string Error;  // standard error
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tessellon-render-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    FDir = name;
  }
  void TearDown() override { fs::remove_all(FDir); }

  // Runs the renderer through the shell: prefix (e.g. "ulimit -f 8;") first.
  TRun Run(const std::string& args, const std::string& prefix = "") {
    return Shell(prefix + " " + TESSELLON_RENDER + " " + args + " 2>&1 >/dev/null");
  }
  // Runs script in the test's folder; Error is what it wrote to either stream.
  TRun Shell(const std::string& script) {
    const std::string errors = FDir + "/stderr.txt";
    const int status = std::system(("cd " + FDir + " && { " + script + "; } >" + errors + " 2>&1 </dev/null").c_str());
    TRun run;
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(errors);
    run.Error.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(errors);
    return run;
  }

  // A picture whose every pixel differs from its neighbours: block x block
  // squares of one colour, so that a shrink by block has a known result.
  // Noise instead makes a picture that no encoder can shrink much.
  std::string Picture(int width, int height, int block = 1, bool noise = false) {
    TPixelBuffer picture;
    picture.Allocate(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        picture.Pixels()[y * width + x] =
            noise ? static_cast<std::uint32_t>((x * 73856093u) ^ (y * 19349663u)) * 2654435761u >> 8
                  : BlockColor(x / block, y / block);
    const std::string path = FDir + "/picture-" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    TOutputFile file(path);
    WritePng(file, picture);
    file.Commit();
    return path;
  }
  static std::uint32_t BlockColor(int x, int y) {
    return (static_cast<std::uint32_t>(x * 37 % 256) << 16) | (static_cast<std::uint32_t>(y * 53 % 256) << 8) |
           static_cast<std::uint32_t>((x + y) * 11 % 256);
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(FDir)) names.push_back(entry.path().string());
    return names;
  }

  std::string FDir;
};

// The name the frame after step steps must have.
std::string FrameFile(int step) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", step);
  return name;
}

bool SamePixels(const TPixelBuffer& a, const TPixelBuffer& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  return std::equal(a.Pixels(), a.Pixels() + static_cast<std::size_t>(a.Width()) * a.Height(), b.Pixels());
}

// The painter as a shell drives it: seeded, the cube size drawn, then steps.
class TReplay {
 public:
  TReplay(std::uint32_t seed, std::int32_t size, bool preview, const TPixelBuffer& start)
      : FSize(size), FPreview(preview) {
    FRandom.Randomize(seed);
    FPainter.FCubeSize = preview ? SizeToPreviewCubeSize(size, FRandom) : SizeToCubeSize(size, FRandom);
    FBuffer.Allocate(start.Width(), start.Height());
    std::copy_n(start.Pixels(), static_cast<std::size_t>(start.Width()) * start.Height(), FBuffer.Pixels());
  }
  void Step() {
    if (FPreview) PreviewTick(FPainter, FBuffer, FHost, FRandom);
    else FPainter.DrawStep(FBuffer, FSize, FRandom, FPresenter);
  }
  const TPixelBuffer& Buffer() const { return FBuffer; }
  const TCubePainter& Painter() const { return FPainter; }

 private:
  std::int32_t FSize;
  bool FPreview;
  TProgramRandom FRandom;
  TCubePainter FPainter;
  TPixelBuffer FBuffer;
  TNoPresenter FPresenter;
  TAlwaysVisibleHost FHost;
};

struct TReplayCase {
  const char* Name;
  std::uint32_t Seed;
  int PictureWidth, PictureHeight, Block;  // the picture
  const char* Options;                     // the rest of the command line
  int Width, Height;                       // the output
  std::int32_t Size;
  bool Preview;
  int Steps, Every;
};

TEST_F(RenderTest, FramesAreThePaintersStepsOverThePicture) {
  const TReplayCase cases[] = {
      // 300 x 200 at 68: neither side divides by the pitch; 5 cells a pass, the
      // first clear at step 505 and the shifted grid after it.
      {"uneven", 7, 300, 200, 1, "", 300, 200, 1, false, 530, 5},
      // Sides that divide by 34; random sizes, drawn anew at each clear.
      {"even, random size", 1234567, 136, 102, 1, "-size random", 136, 102, 3, false, 1230, 41},
      // A picture twice as large, shrunk by averaging 2 x 2 squares of one colour.
      {"larger picture", 3, 280, 200, 2, "-geometry 140x100 -size small", 140, 100, 2, false, 40, 1},
      // A picture half as large, each pixel doubled.
      {"smaller picture", 4294967295u, 70, 50, 1, "-geometry 140x100 -size large", 140, 100, 0, false, 20, 3},
      {"preview", 99, 152, 112, 1, "-preview 152x112", 152, 112, 1, true, 60, 1},
      {"preview, random size", 5, 152, 112, 1, "-preview 152x112 -size random", 152, 112, 3, true, 30, 2},
  };
  for (const TReplayCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string picture = Picture(c.PictureWidth, c.PictureHeight, c.Block);
    const std::string out = FDir + "/frames";
    const TRun run = Run(picture + " " + c.Options + " -seed " + std::to_string(c.Seed) + " -steps " +
                         std::to_string(c.Steps) + " -every " + std::to_string(c.Every) + " -o " + out);
    ASSERT_EQ(run.Code, 0) << run.Error;
    EXPECT_EQ(run.Error, "") << "progress or noise on standard error, which is no terminal";

    // The start, as the test knows it, not as the renderer's scaling makes it.
    TPixelBuffer start;
    start.Allocate(c.Width, c.Height);
    const int scale = c.PictureWidth / c.Width;  // 2 when shrunk, 0 when enlarged
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x)
        start.Pixels()[y * c.Width + x] = scale == 2   ? BlockColor(x, y)
                                          : scale == 1 ? BlockColor(x, y)
                                                       : BlockColor(x / 2, y / 2);
    TReplay replay(c.Seed, c.Size, c.Preview, start);
    bool cleared = false;
    int frames = 0;
    for (int step = 0; step <= c.Steps; ++step) {
      if (step > 0) replay.Step();
      cleared = cleared || replay.Painter().FOffset != 0;
      if (step % c.Every != 0) {
        EXPECT_FALSE(fs::exists(out + "/" + FrameFile(step))) << step;
        continue;
      }
      TPixelBuffer frame;
      ReadPng(out + "/" + FrameFile(step), frame);
      ASSERT_TRUE(SamePixels(frame, replay.Buffer())) << "frame after step " << step;
      ++frames;
    }
    EXPECT_EQ(frames, c.Steps / c.Every + 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), frames);
    if (c.Steps > 500) {
      EXPECT_TRUE(cleared) << "the render never reached a clear";
    }
    fs::remove_all(out);
  }
}

// The canvases libwebp's own decoder makes, with the time each one ends.
struct TDecoded {
  std::vector<std::vector<std::uint32_t>> Canvases;
  std::vector<int> Ends;
  int Width = 0;
  int Height = 0;
};

TDecoded Decode(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_BGRA;  // 0xAARRGGBB words on this machine
  options.use_threads = 0;
  TDecoded decoded;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return decoded;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  decoded.Width = static_cast<int>(info.canvas_width);
  decoded.Height = static_cast<int>(info.canvas_height);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* canvas = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &end)) break;
    const auto* words = reinterpret_cast<const std::uint32_t*>(canvas);
    std::vector<std::uint32_t> pixels(words, words + info.canvas_width * info.canvas_height);
    for (auto& pixel : pixels) pixel &= 0xFFFFFFu;
    decoded.Canvases.push_back(std::move(pixels));
    decoded.Ends.push_back(end);
  }
  WebPAnimDecoderDelete(decoder);
  return decoded;
}

TEST_F(RenderTest, WebpDecodesToThePngFramesAtTheSaversPace) {
  // 300 x 200 over a clear; -speed fast: 150 ms a step, 4 steps a frame.
  const std::string picture = Picture(300, 200);
  const std::string common = picture + " -seed 11 -speed fast -steps 540 -every 4";
  ASSERT_EQ(Run(common + " -o frames").Code, 0);
  const TRun run = Run(common + " -o out.webp");
  ASSERT_EQ(run.Code, 0) << run.Error;
  const TDecoded decoded = Decode(FDir + "/out.webp");
  ASSERT_EQ(decoded.Width, 300);
  ASSERT_EQ(decoded.Height, 200);
  ASSERT_FALSE(decoded.Canvases.empty());
  // The encoder merges a frame that changes nothing into the one before it,
  // so a decoded canvas stands for every kept step up to its end time.
  constexpr int FrameTime = 4 * 150;
  std::size_t canvas = 0;
  for (int step = 0; step <= 540; step += 4) {
    const int shownFrom = step / 4 * FrameTime;
    while (canvas < decoded.Ends.size() && decoded.Ends[canvas] <= shownFrom) ++canvas;
    ASSERT_LT(canvas, decoded.Canvases.size()) << "no canvas for step " << step;
    TPixelBuffer frame;
    ReadPng(FDir + "/frames/" + FrameFile(step), frame);
    ASSERT_TRUE(std::equal(decoded.Canvases[canvas].begin(), decoded.Canvases[canvas].end(), frame.Pixels()))
        << "canvas " << canvas << " differs from the frame after step " << step;
  }
  EXPECT_EQ(canvas + 1, decoded.Canvases.size());
  EXPECT_EQ(decoded.Ends.back(), (540 / 4 + 1) * FrameTime);

  // Sub-frames: a cell costs tens of bytes, not a whole 240 KB picture.
  EXPECT_LT(fs::file_size(FDir + "/out.webp"), 60'000u);

  // -fps sets the frame time instead.
  ASSERT_EQ(Run(common + " -fps 25 -o fast.webp").Code, 0);
  EXPECT_EQ(Decode(FDir + "/fast.webp").Ends.back(), (540 / 4 + 1) * 40);
}

TEST_F(RenderTest, DurationIsTheStepsTheSaverTakesInThatTime) {
  const std::string picture = Picture(60, 40);
  struct TCase {
    const char* Options;
    int Steps;
  };
  const TCase cases[] = {
      {"-speed fast -duration 3", 20},        // 150 ms a step
      {"-speed really-slow -duration 9", 2},  // 4 s a step, the part of one not counted
      {"-preview 30x20 -duration 2", 20},     // 100 ms a step, whatever the speed
      {"-duration 0", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Options);
    fs::remove_all(FDir + "/frames");
    ASSERT_EQ(Run(picture + " " + c.Options + " -o frames").Code, 0);
    EXPECT_TRUE(fs::exists(FDir + "/frames/" + FrameFile(c.Steps)));
    EXPECT_FALSE(fs::exists(FDir + "/frames/" + FrameFile(c.Steps + 1)));
  }
}

TEST_F(RenderTest, SameArgumentsGiveTheSameBytes) {
  const std::string picture = Picture(150, 100);
  for (const char* out : {"a.webp", "b.webp"}) ASSERT_EQ(Run(picture + " -seed 5 -steps 300 -o " + out).Code, 0);
  for (const char* out : {"a", "b"})
    ASSERT_EQ(Run(picture + " -seed 5 -steps 30 -every 10 -o " + std::string(out)).Code, 0);
  const auto bytes = [this](const std::string& name) {
    std::ifstream in(FDir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes("a.webp"), bytes("b.webp"));
  for (int step = 0; step <= 30; step += 10)
    EXPECT_EQ(bytes("a/" + FrameFile(step)), bytes("b/" + FrameFile(step))) << step;
  // TESSELLON_SEED is the default of -seed.
  ASSERT_EQ(Run(picture + " -steps 300 -o c.webp", "TESSELLON_SEED=5").Code, 0);
  EXPECT_EQ(bytes("a.webp"), bytes("c.webp"));
  ASSERT_EQ(Run(picture + " -seed 6 -steps 300 -o d.webp").Code, 0);
  EXPECT_NE(bytes("a.webp"), bytes("d.webp"));
}

TEST_F(RenderTest, BadInputIsOneLineAndLeavesNoFile) {
  const std::string picture = Picture(40, 30);
  {
    std::ofstream(FDir + "/text.png") << "not a picture\n";
    std::ofstream truncated(FDir + "/truncated.png", std::ios::binary);
    std::ifstream whole(picture, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(whole), {});
    truncated << bytes.substr(0, bytes.size() / 2);
  }
  struct TCase {
    std::string Args;
    int Code;
    const char* Says;
  };
  const TCase cases[] = {
      {"missing.png -o out.webp", 1, "cannot read \"missing.png\""},
      {"text.png -o out.webp", 1, "is not a PNG picture"},
      {"truncated.png -o out.webp", 1, "cannot read the PNG picture"},
      {picture + " -o out.gif", 1, "unknown output format"},
      {picture + " -o nowhere/out.webp", 1, "cannot write \"nowhere/out.webp\""},
      {picture + " -o nowhere/frames", 1, "cannot make the folder"},
      {picture + " -geometry 0x10 -o out.webp", 2, "bad size"},
      {picture + " -geometry 16384x10 -o out.webp", 2, "bad size"},
      {picture + " -geometry 10 -o out.webp", 2, "bad size"},
      {picture + " -geometry 10x10 -preview 10x10 -o out.webp", 2, "not both"},
      {picture + " -seed 4294967296 -o out.webp", 2, "bad seed"},
      {picture + " -steps -1 -o out.webp", 2, "bad number"},
      {picture + " -every 0 -o out.webp", 2, "bad number"},
      {picture + " -fps 0 -o out.webp", 2, "bad frame rate"},
      {picture + " -speed warp -o out.webp", 2, "bad speed"},
      {picture + " -steps 1 -duration 1 -o out.webp", 2, "not both"},
      {picture + " -bogus -o out.webp", 2, "unknown option"},
      {picture + " " + picture + " -o out.webp", 2, "more than one picture"},
      {picture, 2, "no output given"},
      {"-o out.webp", 2, "no picture given"},
      {picture + " -o out.webp -steps", 2, "needs a value"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const TRun run = Run(c.Args);
    EXPECT_EQ(run.Code, c.Code);
    EXPECT_NE(run.Error.find(c.Says), std::string::npos) << run.Error;
    EXPECT_EQ(run.Error.rfind("tessellon-render: ", 0), 0u) << run.Error;
    if (c.Code == 1) {
      EXPECT_EQ(run.Error.find('\n'), run.Error.size() - 1) << "not one line: " << run.Error;
    }
    EXPECT_FALSE(fs::exists(FDir + "/out.webp"));
  }
  const TRun badEnvironment = Run(picture + " -o out.webp", "TESSELLON_SEED=12x");
  EXPECT_EQ(badEnvironment.Code, 2);
  EXPECT_NE(badEnvironment.Error.find("bad seed \"12x\" in TESSELLON_SEED"), std::string::npos);
  // Nothing but the inputs is left behind, no temporary file either.
  EXPECT_EQ(Files().size(), 3u);
}

TEST_F(RenderTest, AFullDiskLeavesNothingUnderTheFinalName) {
  const std::string picture = Picture(300, 200, 1, true);
  // A file size limit of 8 KiB (ulimit -f) for the WebP and for a frame.
  for (const char* out : {"out.webp", "frames"}) {
    SCOPED_TRACE(out);
    const TRun run = Run(picture + " -steps 200 -o " + out, "ulimit -f 16;");
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Error.find("File too large"), std::string::npos) << run.Error;
    EXPECT_EQ(run.Error.find('\n'), run.Error.size() - 1) << run.Error;
  }
  EXPECT_FALSE(fs::exists(FDir + "/out.webp"));
  for (const auto& name : Files()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;

  // A real full file system: an 8 KiB tmpfs in a mount namespace of its own
  // (root or a user namespace may make one).
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace here";
  std::ofstream(FDir + "/full.sh") << "mkdir full && mount -t tmpfs -o size=8k none full || exit 99\n"
                                   << TESSELLON_RENDER << " " << picture << " -steps 200 -o full/out.webp\n"
                                   << "echo \"exit $?\"; ls -A full\n";
  const TRun run = Shell("unshare -m sh full.sh");
  EXPECT_NE(run.Error.find("No space left on device"), std::string::npos) << run.Error;
  EXPECT_NE(run.Error.find("\nexit 1\n"), std::string::npos) << run.Error;
  EXPECT_EQ(run.Error.substr(run.Error.find("exit 1\n") + 7), "") << "left in the folder: " << run.Error;
}

}  // namespace
}  // namespace tessellon::render
