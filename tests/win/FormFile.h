#pragma once
// A form's own description, from the source tree (the test binary carries no
// resources); Wine and Windows both take the path on the current drive.
#include <fstream>
#include <sstream>
#include <string>

inline std::string FormFile(const char* name) {
  std::string path = __FILE__;
  path = path.substr(0, path.find_last_of("/\\")) + "/../../resources/" + name;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}
