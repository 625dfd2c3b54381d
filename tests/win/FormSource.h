#pragma once
// A form's stored description, read from the source tree (the test binary
// carries no resources); Wine and Windows both take the path on the current drive.
#include <fstream>
#include <sstream>
#include <string>

inline std::string FormSource(const char* file) {
  std::string path = __FILE__;
  path = path.substr(0, path.find_last_of("/\\")) + "/../../resources/" + file;
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}
