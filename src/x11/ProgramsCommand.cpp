// tessellon-xscreensaver: puts the module into the user's list of programs in
// ~/.xscreensaver, or takes it out again. The daemon lists only what that
// file (or, without one, its own defaults) names, and a package never edits
// home folders, so the user runs this once.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "ProgramsList.h"
#include "SaverOptions.h"

namespace {

using tessellon::posix::TFd;
using tessellon::x11::TListChange;
using tessellon::x11::TListEdit;

constexpr const char* Me = "tessellon-xscreensaver";
constexpr const char* DefaultsFile = "/etc/X11/app-defaults/XScreenSaver";

constexpr const char* Usage =
    "usage: tessellon-xscreensaver add | remove [--defaults FILE]\n"
    "  add      put Tessellon into the list of programs in ~/.xscreensaver, so\n"
    "           that xscreensaver-settings shows it (made from the daemon's own\n"
    "           list when there is no such file; the file is backed up once,\n"
    "           as ~/.xscreensaver.tessellon-backup)\n"
    "  remove   take it out again (and, where it was the selected saver,\n"
    "           let the daemon choose at random)\n"
    "  --defaults FILE  the daemon's defaults ("
    "/etc/X11/app-defaults/XScreenSaver"
    ")\n"
    "A running daemon notices the changed file by itself.\n";

// Reads the whole file; false with errno set when it cannot.
bool ReadFile(const std::string& path, std::string& text) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return false;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  text.clear();
  char chunk[65536];
  for (;;) {
    const auto n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes text as path's new contents: into a new file beside it, then moved
// over it, so the daemon never reads half a file and a full disk leaves the
// old one whole. A new file exclusive: refuses to follow a planted link.
bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  const auto temporary = path + ".tessellon-new";
  ::unlink(temporary.c_str());
  TFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.Get() < 0) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The first change keeps the file as it was; later ones leave that copy alone.
bool BackUpOnce(const std::string& path, const std::string& text, mode_t mode, std::string& backup,
                std::string& error) {
  backup = path + ".tessellon-backup";
  TFd fd(::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.Get() < 0) {
    if (errno == EEXIST) {
      backup.clear();
      return true;
    }
    error = "cannot back up " + path + " as " + backup + ": " + std::strerror(errno);
    return false;
  }
  if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0) {
    error = "cannot back up " + path + " as " + backup + ": " + std::strerror(errno);
    ::unlink(backup.c_str());
    return false;
  }
  return true;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const auto* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", Me, message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string verb;
  std::string defaults = DefaultsFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto name = tessellon::posix::OneDash(args[i]);
    if (name == "-h" || name == "-help") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (name == "-version") {
      std::printf("Tessellon %s\n", TESSELLON_VERSION);
      return 0;
    }
    if (name == "-defaults" && i + 1 < args.size()) {
      defaults = args[++i];
    } else if ((args[i] == "add" || args[i] == "remove") && verb.empty()) {
      verb = args[i];
    } else {
      std::fprintf(stderr, "%s: unknown argument '%s'\n%s", Me, args[i].c_str(), Usage);
      return 2;
    }
  }
  if (verb.empty()) {
    std::fprintf(stderr, "%s: say add or remove\n%s", Me, Usage);
    return 2;
  }

  const auto home = HomeFolder();
  if (home.empty()) return Fail("cannot tell the home folder: HOME is not set");
  const auto shown = home + "/.xscreensaver";
  // A linked file is changed where it lies, and the link stays.
  std::string path = shown;
  if (char resolved[PATH_MAX]; ::realpath(shown.c_str(), resolved)) path = resolved;

  std::string text;
  bool exists = true;
  mode_t mode = 0644;
  if (!ReadFile(path, text)) {
    if (errno != ENOENT) return Fail("cannot read " + shown + ": " + std::strerror(errno) + "; nothing changed");
    exists = false;
  } else if (struct stat info{}; ::stat(path.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  }

  TListEdit edit;
  if (verb == "add") {
    std::string own;
    if (!exists || text.find("programs") == std::string::npos) {
      // Only read when needed: a list of the user's own does not need it.
      if (!ReadFile(defaults, own) && errno != ENOENT)
        return Fail("cannot read the daemon's defaults " + defaults + ": " + std::strerror(errno));
    }
    edit = tessellon::x11::AddModule(text, own);
  } else {
    edit = tessellon::x11::RemoveModule(text);
  }

  switch (edit.Change) {
    case TListChange::Refused:
      return Fail("cannot read " + shown + " as XScreenSaver's settings: " + edit.Error + "; nothing changed");
    case TListChange::AlreadyListed:
      std::printf("%s: Tessellon is already in %s (program %d); nothing changed\n", Me, shown.c_str(), edit.Program);
      return 0;
    case TListChange::NotListed:
      std::printf("%s: Tessellon is not in %s; nothing changed\n", Me, shown.c_str());
      return 0;
    case TListChange::Added:
    case TListChange::Removed:
      break;
  }

  std::string error;
  std::string backup;
  if (exists && !BackUpOnce(path, text, mode, backup, error)) return Fail(error + "; nothing changed");
  if (!ReplaceFile(path, edit.Text, mode, error)) return Fail(error + "; nothing changed");
  if (!backup.empty()) std::printf("%s: the earlier file is kept as %s\n", Me, backup.c_str());
  if (edit.Change == TListChange::Added) {
    std::printf("%s: Tessellon added to %s as program %d; choose it in xscreensaver-settings\n", Me, shown.c_str(),
                edit.Program);
  } else {
    std::printf("%s: Tessellon removed from %s%s\n", Me, shown.c_str(),
                edit.WasSelected ? "; it was the selected saver, so the daemon now chooses one at random" : "");
  }
  return 0;
}
