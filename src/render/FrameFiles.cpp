/*
 * Picks the kind of output from its name and writes the frames there. A .webp name gets a sink
 * that adds each frame to one animation and writes the file in Finish; a folder gets a sink that
 * writes a PNG as each frame arrives, so a render that stops early leaves the frames already done.
 */
#include "FrameFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "OutputFile.h"
#include "PngImage.h"
#include "WebpAnimation.h"

namespace tessellon::render {

namespace {

class TWebpSink final : public TFrameSink {
 public:
  // The probe ends without Commit, so its temporary file is removed and an older file at path
  // stays as it was.
  TWebpSink(std::string path, int width, int height) : FPath(std::move(path)), FAnimation(width, height) {
    // Refuse a file that cannot be written before the work, not after it.
    TOutputFile probe(FPath);
  }
  void Frame(const TPixelBuffer& frame, std::int64_t, std::int64_t timestamp) override {
    FAnimation.Add(frame, timestamp);
  }
  void Finish(std::int64_t endTimestamp) override {
    TOutputFile file(FPath);
    FAnimation.Write(endTimestamp, file);
    file.Commit();
  }

 private:
  std::string FPath;
  TWebpAnimation FAnimation;
};

class TPngFolderSink final : public TFrameSink {
 public:
  explicit TPngFolderSink(std::string folder) : FFolder(std::move(folder)) {
    // FFolder is not empty here: stat or mkdir has accepted the name, and both refuse an empty
    // one.
    if (FFolder.back() != '/') FFolder += '/';
  }
  void Frame(const TPixelBuffer& frame, std::int64_t step, std::int64_t) override {
    TOutputFile file(FFolder + FrameName(step));
    WritePng(file, frame);
    file.Commit();
  }
  void Finish(std::int64_t) override {}

 private:
  std::string FFolder;
};

bool EndsWith(const std::string& text, const char* end) {
  // Only text is folded to lower case, so end must be given in lower case: "OUT.WEBP" matches
  // ".webp".
  const std::size_t n = std::strlen(end);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[text.size() - n + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
  }
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string FrameName(std::int64_t step) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(step));
  return name;
}

std::unique_ptr<TFrameSink> OpenFrameSink(const std::string& output, int width, int height) {
  if (EndsWith(output, ".webp") && !IsFolder(output)) return std::make_unique<TWebpSink>(output, width, height);
  if (IsFolder(output)) return std::make_unique<TPngFolderSink>(output);
  // Starts before a trailing slash: in "out/v1.2/" the search begins at index 7 and finds the
  // slash at 3, so last is "v1.2/", and its dot gets it refused.
  const auto slash = output.find_last_of('/', output.size() > 1 ? output.size() - 2 : 0);
  const std::string last = output.substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.find('.') != std::string::npos && last != "./" && last != "../" && last != "." && last != "..")
    throw TRenderError("unknown output format \"" + output + "\": name a .webp file or a folder for PNG frames");
  if (mkdir(output.c_str(), 0777) != 0) {
    const int error = errno;  // mkdir's reason, before the stat below sets its own
    // A folder made by another process since the check above is no failure.
    if (!IsFolder(output)) throw TRenderError("cannot make the folder \"" + output + "\": " + std::strerror(error));
  }
  return std::make_unique<TPngFolderSink>(output);
}

}  // namespace tessellon::render
