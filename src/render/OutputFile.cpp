/*
 * Writes output under a temporary name, with FStream and FTemporary recording what is still to be
 * undone. The constructor sets both, Commit clears them as it closes and renames, and the
 * destructor closes and deletes whatever is left.
 */
#include "OutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessellon::render {

namespace {

// "dir/name" -> "dir/.name.tmp-PID": same folder, so the rename is atomic.
std::string TemporaryName(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) + "." + path.substr(start) + ".tmp-" + std::to_string(getpid());
}

}  // namespace

TOutputFile::TOutputFile(std::string path) : FPath(std::move(path)), FTemporary(TemporaryName(FPath)) {
  FStream = std::fopen(FTemporary.c_str(), "wbx");
  if (!FStream && errno == EEXIST) {
    // Left by a killed run of the same process id: ours to replace.
    std::remove(FTemporary.c_str());
    FStream = std::fopen(FTemporary.c_str(), "wbx");
  }
  if (!FStream) {
    const int error = errno;
    FTemporary.clear();
    throw TRenderError("cannot write \"" + FPath + "\": " + std::strerror(error));
  }
}

TOutputFile::~TOutputFile() {
  if (FStream) std::fclose(FStream);
  if (!FTemporary.empty()) std::remove(FTemporary.c_str());
}

void TOutputFile::Fail(const char* what, int error) {
  throw TRenderError(std::string(what) + " \"" + FPath + "\": " + std::strerror(error));
}

void TOutputFile::Write(const void* data, std::size_t size) {
  if (size > 0 && std::fwrite(data, 1, size, FStream) != size) Fail("cannot write", errno);
}

void TOutputFile::Commit() {
  if (std::fflush(FStream) != 0) Fail("cannot write", errno);
  // Catches an earlier failed write through Stream() that its caller did not check; its errno is
  // long gone, hence EIO.
  if (std::ferror(FStream)) Fail("cannot write", EIO);
  std::FILE* stream = FStream;
  // fclose ends the stream even when it fails, so the destructor must not close it again.
  FStream = nullptr;
  if (std::fclose(stream) != 0) Fail("cannot write", errno);
  if (std::rename(FTemporary.c_str(), FPath.c_str()) != 0) Fail("cannot rename the finished", errno);
  FTemporary.clear();
}

}  // namespace tessellon::render
