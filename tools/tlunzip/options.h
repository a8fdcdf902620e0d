// tlunzip's command line: what a run is asked to do.
//
// Spelled as unzip's where unzip has the option: bundled short options
// (-qo), a value glued to its option (-dDIR), -j for junk paths, and -x after
// the archive's name beginning the masks to leave out.
#pragma once

#include <string>
#include <vector>

namespace tlunzip {

enum class Mode { Extract, List, Verbose, Test, Pipe };

struct Settings {
  Mode mode = Mode::Extract;
  std::string password, dir, archive;
  bool havePassword = false, quiet = false;
  bool replace = false;  // -o given
  bool never = false;    // -n given (the later of -o and -n counts)
  bool junkPaths = false;
  int stripComponents = 0;
  int jobs = 0;  // 0: one per processor
  bool interactive = false;
  std::vector<std::string> masks, excluded;  // engine paths ('\')
  bool Listing() const { return mode == Mode::List || mode == Mode::Verbose; }
  // Stored folders leave the output name (-j, --strip-components).
  bool Reshapes() const { return junkPaths || stripComponents > 0; }
};

// What the command line asks before any archive is read.
enum class Parsed {
  Run,      // `settings` filled in
  Help,     // print the usage and stop (exit 0)
  Version,  // print the version and stop (exit 0)
  Bad,      // `error` says what is wrong (bad usage)
};

Parsed ParseCommandLine(const std::vector<std::string>& args, Settings& settings, std::string& error);

extern const char kUsage[];

// A path as the engine holds it ('\' between folders).
std::string EnginePath(std::string s);

}  // namespace tlunzip
