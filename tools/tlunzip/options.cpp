/*
 * Turns the command line into Settings: the first word that is not an option becomes the archive,
 * and later ones become masks, or masks to leave out once -x has come after the archive. Long
 * options take their value glued on with "=" or as the next word; short ones may be bundled, and
 * -P, -d and -X take the rest of the word or the next word. Masks have '/' turned into '\' before
 * they are stored; the archive path is kept as typed. The first problem leaves a message in
 * `error` and returns Parsed::Bad.
 */
#include "tools/tlunzip/options.h"

#include <cstdlib>
#include <cstring>

namespace tlunzip {

// Printed alone for help and, after the error line, for bad usage.
const char kUsage[] =
    "Usage: tlunzip [-l | -v | -t | -p] [-P password] [-d dir] [-o | -n] [-q] [-j]\n"
    "               [--strip-components N] [--threads N] [-X mask ...]\n"
    "               archive [mask ...] [-x mask ...]\n"
    "       (short options may be bundled, -qo, and take a value glued on,\n"
    "       -dout; options may stand anywhere; \"--\" ends them)\n"
    "\n"
    "  -x           before the archive: extract (the default) into the current\n"
    "               folder or the -d folder; after the archive: the masks that\n"
    "               follow are left out, as in unzip\n"
    "  -p           extract the entries' data to standard output, one after the\n"
    "               other, and nothing else (reports still go to standard error)\n"
    "  -l           list the entries: sizes, method, date, time, CRC-32 and name;\n"
    "               encrypted entries are marked with *, the archive comment\n"
    "               comes first\n"
    "  -v           list as -l, with the compression ratio and the method in full\n"
    "  -t           test: decode every entry and check its CRC-32, store nothing;\n"
    "               a summary line ends the run\n"
    "  -P password  password for encrypted entries (other users may see it in\n"
    "               the process list; without -P, tlunzip asks on a terminal)\n"
    "  -d dir       extract into dir (created when missing)\n"
    "  -o           replace existing files without asking\n"
    "  -n           never replace existing files\n"
    "               (neither: asks per file when input is a terminal, else\n"
    "               replaces)\n"
    "  -q           quiet: reports only, no file lines and no progress bar\n"
    "  -j           junk paths: every file straight into the destination folder\n"
    "  --strip-components N\n"
    "               leave the first N folders of every name out; entries with no\n"
    "               more than N parts are skipped\n"
    "  --threads N  work on N threads, sharing the entries out (default: one per\n"
    "               processor, fewer for little work; 1 for one); output and\n"
    "               exit code are those of one thread\n"
    "  -X mask, --exclude mask\n"
    "               leave out the entries the mask matches (repeatable)\n"
    "  mask         entries to process (wildcards * ? [set], case ignored); all\n"
    "               when none given; a mask that matches nothing fails the run\n"
    "  --version    print the version and stop\n"
    "\n"
    "A mask without a folder matches the name in any folder (*.txt); one with a\n"
    "folder matches below that folder (docs/*.pdf).\n"
    "A split set (name.z01, name.z02, ..., name.zip) is read from its last part,\n"
    "name.zip; the other parts are looked for next to it. When one is missing\n"
    "and input is a terminal, tlunzip asks for its path.\n"
    "\n"
    "Reports go to standard error, one line each: the entry or file, then what\n"
    "went wrong with it.\n"
    "Exit code (unzip's numbers): 0 everything passed, 1 files could not be\n"
    "written, 2 damaged data, 9 no readable ZIP archive, 10 bad usage, 11 a mask\n"
    "matched nothing, 50 disk full, 80 interrupted, 81 unsupported method or\n"
    "encryption, 82 no correct password. See tlunzip(1).\n";

std::string EnginePath(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

namespace {

bool Number(const std::string& value, int low, int high, int& out) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  // A value passes only if strtol consumed all of it and it lies within [low, high]: "12x" and ""
  // fail, and an overflowing value saturates and fails the range check. strtol takes leading
  // blanks and a sign, so " +5" is read as 5.
  if (value.empty() || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

Parsed ParseCommandLine(const std::vector<std::string>& args, Settings& o, std::string& error) {
  bool optionsEnded = false;
  bool excluding = false;  // after "archive -x": the masks are left out
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value is the next word whatever it looks like: "-d -q" makes "-q" the folder. With no
    // next word, the option fails with "wants a value".
    auto nextValue = [&](const std::string& option, std::string& value) {
      if (i + 1 >= args.size()) {
        error = option + " wants a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    // A lone "-" is too short to be an option and is taken as a word, as is everything after "--".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      if (o.archive.empty())
        o.archive = a;
      else
        (excluding ? o.excluded : o.masks).push_back(EnginePath(a));
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a.compare(0, 2, "--") == 0) {
      // Long options: "--name value" or "--name=value".
      const size_t eq = a.find('=');
      const std::string name = a.substr(0, eq);
      std::string value;
      const bool glued = eq != std::string::npos;
      if (glued) value = a.substr(eq + 1);
      // "--help=x" counts as glued, so it falls through to "bad option".
      if (name == "--help" && !glued) return Parsed::Help;
      if (name == "--version" && !glued) return Parsed::Version;
      if (name != "--exclude" && name != "--threads" && name != "--strip-components") {
        error = "bad option " + a;
        return Parsed::Bad;
      }
      if (!glued && !nextValue(name, value)) return Parsed::Bad;
      if (name == "--exclude") {
        o.excluded.push_back(EnginePath(value));
      } else if (name == "--threads") {
        if (!Number(value, 1, 64, o.jobs)) {
          error = "--threads wants a number from 1 to 64";
          return Parsed::Bad;
        }
      } else if (!Number(value, 0, 1000, o.stripComponents)) {
        error = "--strip-components wants a number from 0 to 1000";
        return Parsed::Bad;
      }
      continue;
    }
    // Short options, bundled as unzip takes them: -qo, -dDIR, -Ppassword.
    for (size_t k = 1; k < a.size(); ++k) {
      const char c = a[k];
      if (c == 'P' || c == 'd' || c == 'X') {
        std::string value;
        if (k + 1 < a.size())
          value = a.substr(k + 1);
        else if (!nextValue(std::string("-") + c, value))
          return Parsed::Bad;
        if (c == 'P') {
          o.password = value;
          o.havePassword = true;
        } else if (c == 'd') {
          o.dir = value;
        } else {
          o.excluded.push_back(EnginePath(value));
        }
        // Everything after a value letter is its value: "-qdout" sets quiet, then the folder
        // "out", while "-dq" makes "q" the folder.
        break;  // the rest of the word was the value
      }
      switch (c) {
        // The mode letters overwrite each other, so in "-lt" the last one, test, wins.
        case 'l': o.mode = Mode::List; break;
        case 'v': o.mode = Mode::Verbose; break;
        case 't': o.mode = Mode::Test; break;
        case 'p': o.mode = Mode::Pipe; break;
        // -x is read by position: before the archive it picks extraction, and after it every later
        // word is a mask to leave out. -X and --exclude leave out only their own value.
        case 'x':
          if (o.archive.empty())
            o.mode = Mode::Extract;
          else
            excluding = true;
          break;
        // -o and -n clear each other, so the later of the two counts.
        case 'o': o.replace = true; o.never = false; break;
        case 'n': o.never = true; o.replace = false; break;
        case 'q': o.quiet = true; break;
        case 'j': o.junkPaths = true; break;
        case 'h': return Parsed::Help;
        default:
          // A bundled word is quoted whole: "-qz" gives "bad option -z (in -qz)".
          error = std::string("bad option -") + c + (a.size() > 2 ? " (in " + a + ")" : "");
          return Parsed::Bad;
      }
    }
  }
  // Parsing runs to the end before this check, so an unknown option is reported ahead of a missing
  // archive.
  if (o.archive.empty()) {
    error = "no archive given";
    return Parsed::Bad;
  }
  return Parsed::Run;
}

}  // namespace tlunzip
