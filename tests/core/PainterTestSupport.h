#pragma once
// Stand-ins for the painters' surroundings: a scripted and a recording random
// source, a recording presenter and host, and image comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "CubePainter.h"
#include "PixelBuffer.h"
#include "PreviewPainter.h"
#include "Random.h"

namespace tessellon::test {

// Hands out a fixed sequence and records every range asked for. Running out of
// script, or a scripted value outside the range asked, fails the test loudly.
class TScriptedRandom final : public TRandomSource {
 public:
  TScriptedRandom& Then(std::initializer_list<std::uint32_t> values) {
    for (const std::uint32_t value : values) FScript.push_back(value);
    return *this;
  }
  // Scripts the three draws of a colour (blue, green, red) that make color.
  TScriptedRandom& Color(TColorRef color) { return Then({(color >> 16) & 0xFFu, (color >> 8) & 0xFFu, color & 0xFFu}); }

  std::uint32_t Random(std::uint32_t range) override {
    Ranges.push_back(range);
    if (FNext >= FScript.size()) {
      ADD_FAILURE() << "random script ran out at draw " << Ranges.size() << " (range " << range << ")";
      throw std::logic_error("random script ran out");
    }
    const std::uint32_t value = FScript[FNext++];
    EXPECT_LT(value, range) << "scripted draw " << Ranges.size() << " lies outside its range";
    return value;
  }

  bool Finished() const { return FNext == FScript.size(); }

  std::vector<std::uint32_t> Ranges;

 private:
  std::vector<std::uint32_t> FScript;
  std::size_t FNext = 0;
};

// The real generator, with a log of the ranges asked for.
class TRecordingRandom final : public TRandomSource {
 public:
  explicit TRecordingRandom(std::uint32_t seed) { FRandom.Randomize(seed); }
  std::uint32_t Random(std::uint32_t range) override {
    Ranges.push_back(range);
    return FRandom.Random(range);
  }
  std::vector<std::uint32_t> Ranges;

 private:
  TProgramRandom FRandom;
};

// FNV-1a over the size and the pixels.
inline std::uint64_t ImageHash(const TPixelBuffer& buffer) {
  std::uint64_t hash = 14695981039346656037ULL;
  auto mix = [&hash](std::uint32_t word) {
    for (int i = 0; i < 4; ++i, word >>= 8) hash = (hash ^ (word & 0xFFu)) * 1099511628211ULL;
  };
  mix(static_cast<std::uint32_t>(buffer.Width()));
  mix(static_cast<std::uint32_t>(buffer.Height()));
  for (int y = 0; y < buffer.Height(); ++y)
    for (int x = 0; x < buffer.Width(); ++x) mix(buffer.Pixel(x, y));
  return hash;
}

inline ::testing::AssertionResult SameImage(const TPixelBuffer& actual, const TPixelBuffer& expected) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return ::testing::AssertionFailure() << "size " << actual.Width() << "x" << actual.Height() << ", expected "
                                         << expected.Width() << "x" << expected.Height();
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x)
      if (actual.Pixel(x, y) != expected.Pixel(x, y))
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): 0x" << std::hex
                                             << actual.Pixel(x, y) << ", expected 0x" << expected.Pixel(x, y);
  return ::testing::AssertionSuccess();
}

// Records what each present showed.
class TRecordingPresenter final : public TPresenter {
 public:
  void Present(const TPixelBuffer& buffer, const TChangedArea&) override { Shown.push_back(ImageHash(buffer)); }
  std::vector<std::uint64_t> Shown;
};

// Counts presents only, for long runs.
class TCountingPresenter final : public TPresenter {
 public:
  void Present(const TPixelBuffer&, const TChangedArea&) override { ++Count; }
  int Count = 0;
};

// Visible for a given number of visibility questions, then hidden. Events:
// 'v' visibility asked, 'C' copy, 'P' pause.
class TScriptedHost final : public TPreviewHost {
 public:
  explicit TScriptedHost(int visibleAnswers) : FVisibleAnswers(visibleAnswers) {}
  bool IsVisible() override {
    Events += 'v';
    return FVisibleAnswers-- > 0;
  }
  void Copy(const TPixelBuffer& buffer) override {
    Events += 'C';
    Copied.push_back(ImageHash(buffer));
  }
  void Pause() override { Events += 'P'; }

  std::string Events;
  std::vector<std::uint64_t> Copied;

 private:
  int FVisibleAnswers;
};

inline std::string Repeat(const std::string& part, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += part;
  return result;
}

}  // namespace tessellon::test
