#pragma once
// A file that appears under its name only once it is whole: written to a
// temporary name in the same folder and renamed at the end, removed on every
// other way out (a full disk, an error, an exception).
#include <cstdio>
#include <stdexcept>
#include <string>

namespace tessellon::render {

// What stops a render; its text is the one line the user sees.
class TRenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOutputFile {
 public:
  explicit TOutputFile(std::string path);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  const std::string& Path() const { return FPath; }
  std::FILE* Stream() { return FStream; }
  void Write(const void* data, std::size_t size);
  // Flushes, closes and renames; throws when any of it fails.
  void Commit();

 private:
  [[noreturn]] void Fail(const char* what, int error);

  std::string FPath;
  std::string FTemporary;
  std::FILE* FStream = nullptr;
};

}  // namespace tessellon::render
