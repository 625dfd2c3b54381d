#pragma once
// An animated, lossless WebP made from whole frames: the encoder itself keeps
// of each frame only the rectangle that changed, so a step costs bytes for its
// cell, not for the screen.
#include <cstdint>

#include "OutputFile.h"
#include "PixelBuffer.h"

struct WebPAnimEncoder;
struct WebPPicture;

namespace tessellon::render {

class TWebpAnimation {
 public:
  TWebpAnimation(int width, int height);
  ~TWebpAnimation();
  TWebpAnimation(const TWebpAnimation&) = delete;
  TWebpAnimation& operator=(const TWebpAnimation&) = delete;

  // The frame shown from timestamp (ms from the start) until the next one.
  void Add(const TPixelBuffer& frame, std::int64_t timestamp);
  // The animation ends at endTimestamp; the whole file goes to file.
  void Write(std::int64_t endTimestamp, TOutputFile& file);

 private:
  void Release();

  WebPAnimEncoder* FEncoder = nullptr;
  WebPPicture* FPicture = nullptr;  // one frame's ARGB, reused for every frame
};

}  // namespace tessellon::render
