/*
 * Turns the argument list into TRenderOptions, with the first problem found left as text in Error.
 * ParseRenderOptions goes over the arguments twice: the first pass separates the picture from the
 * options and keeps each option together with its value, and the second gives the options to
 * posix::ParseSaverOptions, which calls back for those that belong to the renderer. Checks that
 * involve several options come last, once everything has been read. ParseNumber and ParseSize
 * leave their results untouched when they refuse a text.
 */
#include "RenderOptions.h"

#include <charconv>

#include "Seed.h"

namespace tessellon::render {

const char* const UsageText =
    "usage: tessellon-render [options] PICTURE.png -o OUT\n"
    "\n"
    "Paints the saver's picture over PICTURE.png, step by step exactly as the\n"
    "saver does, and writes the frames to OUT: an animated WebP (OUT ends in\n"
    ".webp) or PNG files frame-NNNNNN.png in the folder OUT, NNNNNN being the\n"
    "number of steps taken (000000 is the picture before the first step).\n"
    "\n"
    "  -o OUT          the .webp file or the folder to write\n"
    "  -geometry WxH   the size of the output (default the picture's); the\n"
    "                  picture is stretched to it\n"
    "  -speed S        fast, regular, slow, really-slow: the frame delays of a\n"
    "                  cube every 150 ms, 300 ms, 1 s or 4 s (default regular)\n"
    "  -size S         large, regular, small, random: cubes of 128, 68 or 34\n"
    "                  pixels, or a random one at every flood (default regular)\n"
    "  -preview WxH    the preview's miniature of that size instead (its cubes\n"
    "                  of 22, 14 or 8 pixels, a step every 100 ms)\n"
    "  -seed N         the generator's seed, 0 to 4294967295 (default\n"
    "                  $TESSELLON_SEED, else 1)\n"
    "  -steps N        paint N steps (default 1000)\n"
    "  -duration S     paint as many steps as the saver takes in S seconds\n"
    "  -every K        keep every K-th step as a frame (default 1)\n"
    "  -fps N          show N frames a second (default the saver's own pace)\n"
    "  -h, -help       show this text\n"
    "  -version        show the version\n"
    "\n"
    "Every option may also be given with two dashes (--steps).\n";

namespace {

// The renderer's own options; each takes a value.
constexpr const char* ValueOptions[] = {"-o",     "-geometry", "-preview", "-seed",
                                        "-steps", "-duration", "-every",   "-fps"};

// A decimal number from low to high, digits only.
bool ParseNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  // from_chars would accept a leading minus, so the first character must be a digit. It stops at
  // the first character it cannot use: "12x" parses as 12 but leaves end before the x, and is
  // refused.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

}  // namespace

bool ParseSize(const std::string& text, int& width, int& height) {
  // Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" leaves "480x2" for the
  // height, which ParseNumber refuses.
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  std::int64_t w = 0;
  std::int64_t h = 0;
  if (!ParseNumber(text.substr(0, x), 1, MaxSide, w) || !ParseNumber(text.substr(x + 1), 1, MaxSide, h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

TRenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
  TRenderOptions options;
  // The picture is the one argument that is no option; "-" alone is no option either.
  std::vector<std::string> optionArgs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" has size 1 and so is taken as the picture's name.
    if (arg.size() > 1 && arg[0] == '-') {
      optionArgs.push_back(arg);
      // Keep an option's value with it, so that a value is never a picture.
      const std::string name = posix::OneDash(arg);
      bool takesValue = name == "-speed" || name == "-size";
      for (const char* n : ValueOptions) takesValue = takesValue || name == n;
      // The next argument belongs to the option even if it starts with a dash, so "-o -out" writes
      // to "-out". When the option is the last argument it is passed on alone, and the callback
      // below reports the lacking value.
      if (takesValue && i + 1 < args.size()) optionArgs.push_back(args[++i]);
    } else if (options.Picture.empty()) {
      options.Picture = arg;
    } else {
      options.Error = "more than one picture: \"" + options.Picture + "\" and \"" + arg + "\"";
      return options;
    }
  }

  posix::ParseSaverOptions(
      optionArgs, options,
      [&options](const std::string& name, const std::string& arg, const auto& value, std::string& error) {
        bool known = false;
        // Names not in ValueOptions are turned down before value is called, so no argument is used
        // up for an unknown option. A name added to that table needs its own branch below, or it
        // would be read as the frame rate by the last else.
        for (const char* n : ValueOptions) known = known || name == n;
        if (!known) return false;
        std::string text;
        if (!value(text)) {
          error = arg + " needs a value";
          return true;
        }
        std::int64_t number = 0;
        if (name == "-o") {
          if (text.empty()) error = "-o needs a file or folder name";
          options.Output = text;
        } else if (name == "-geometry" || name == "-preview") {
          // Both options share Width and Height, so each looks at the other's flag: after
          // "-geometry 640x480", a "-preview 152x112" finds Geometry set and is refused. Giving
          // the same option twice is allowed, and the later size wins.
          const bool preview = name == "-preview";
          if (!ParseSize(text, options.Width, options.Height))
            error = "bad size \"" + text + "\" for " + arg + " (WxH, each side 1 to " + std::to_string(MaxSide) + ")";
          else if (preview ? options.Geometry : options.Preview) error = "give -geometry or -preview, not both";
          (preview ? options.Preview : options.Geometry) = true;
        } else if (name == "-seed") {
          options.Seed = ParseSeed(text);
          if (!options.Seed) error = "bad seed \"" + text + "\" (0 to 4294967295)";
        } else if (name == "-steps" || name == "-duration") {
          // Zero is accepted: "-steps 0" gives just the picture before the first step.
          if (!ParseNumber(text, 0, 1'000'000'000, number)) error = "bad number \"" + text + "\" for " + arg;
          else (name == "-steps" ? options.Steps : options.Duration) = number;
        } else if (name == "-every") {
          // At least 1, since Render takes the step number modulo Every. On a refusal number is
          // still 0 and is stored all the same, so the options must not be used once Error is set.
          if (!ParseNumber(text, 1, 1'000'000'000, number)) error = "bad number \"" + text + "\" for " + arg;
          options.Every = number;
        } else {
          if (!ParseNumber(text, 1, 1000, number)) error = "bad frame rate \"" + text + "\" (1 to 1000)";
          options.Fps = static_cast<int>(number);
        }
        return true;
      });
  // Help and version need neither a picture nor an output, so they leave before those checks.
  if (!options.Error.empty() || options.Help || options.Version) return options;
  // Both start at -1, so 0 or more means that the option was given, and "-steps 0 -duration 0" is
  // a conflict too.
  if (options.Steps >= 0 && options.Duration >= 0) options.Error = "give -steps or -duration, not both";
  else if (options.Picture.empty()) options.Error = "no picture given";
  else if (options.Output.empty()) options.Error = "no output given (-o FILE.webp or -o FOLDER)";
  return options;
}

}  // namespace tessellon::render
