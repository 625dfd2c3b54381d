#include "WebpAnimation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>
#include <string>

namespace tessellon::render {

namespace {

// Lossless effort: the cells are flat colour, where more effort buys little.
constexpr float LosslessEffort = 50;
constexpr int LosslessMethod = 4;

[[noreturn]] void EncoderFailed(WebPAnimEncoder* encoder) {
  const char* reason = encoder ? WebPAnimEncoderGetError(encoder) : nullptr;
  throw TRenderError(std::string("cannot encode the WebP animation: ") +
                     (reason && *reason ? reason : "out of memory"));
}

}  // namespace

TWebpAnimation::TWebpAnimation(int width, int height) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) throw TRenderError("the WebP library does not match its headers");
  options.anim_params.loop_count = 0;  // for ever
  options.anim_params.bgcolor = 0xFF000000u;
  // Exact pixels: lossless frames only, never the lossy choice of mixed mode.
  options.allow_mixed = 0;
  // Only the first frame is whole. A key frame holds the whole picture, and
  // a step changes one cell: keys every few frames would multiply the size.
  options.kmax = 0;
  options.kmin = 0;
  options.minimize_size = 0;
  FEncoder = WebPAnimEncoderNew(width, height, &options);
  if (!FEncoder) throw TRenderError("cannot encode a WebP animation of this size");
  // A constructor that throws runs no destructor: what is made so far goes here.
  try {
    FPicture = new WebPPicture;
    if (!WebPPictureInit(FPicture)) EncoderFailed(nullptr);
    FPicture->use_argb = 1;
    FPicture->width = width;
    FPicture->height = height;
    if (!WebPPictureAlloc(FPicture)) EncoderFailed(nullptr);
  } catch (...) {
    Release();
    throw;
  }
}

TWebpAnimation::~TWebpAnimation() { Release(); }

void TWebpAnimation::Release() {
  if (FPicture) {
    WebPPictureFree(FPicture);
    delete FPicture;
    FPicture = nullptr;
  }
  WebPAnimEncoderDelete(FEncoder);
  FEncoder = nullptr;
}

void TWebpAnimation::Add(const TPixelBuffer& frame, std::int64_t timestamp) {
  if (timestamp > INT_MAX) throw TRenderError("the animation is too long for WebP (over 24 days)");
  const std::uint32_t* from = frame.Pixels();
  for (int y = 0; y < frame.Height(); ++y) {
    std::uint32_t* to = FPicture->argb + static_cast<std::size_t>(y) * FPicture->argb_stride;
    for (int x = 0; x < frame.Width(); ++x) to[x] = *from++ | 0xFF000000u;  // opaque
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) EncoderFailed(nullptr);
  config.lossless = 1;
  config.exact = 1;
  config.quality = LosslessEffort;
  config.method = LosslessMethod;
  config.thread_level = 0;  // one thread: the same bytes on every machine
  if (!WebPAnimEncoderAdd(FEncoder, FPicture, static_cast<int>(timestamp), &config)) EncoderFailed(FEncoder);
}

void TWebpAnimation::Write(std::int64_t endTimestamp, TOutputFile& file) {
  if (endTimestamp > INT_MAX) throw TRenderError("the animation is too long for WebP (over 24 days)");
  if (!WebPAnimEncoderAdd(FEncoder, nullptr, static_cast<int>(endTimestamp), nullptr)) EncoderFailed(FEncoder);
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(FEncoder, &data)) EncoderFailed(FEncoder);
  try {
    file.Write(data.bytes, data.size);
  } catch (...) {
    WebPDataClear(&data);
    throw;
  }
  WebPDataClear(&data);
}

}  // namespace tessellon::render
