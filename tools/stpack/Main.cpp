// stpack: makes and inspects setup packages.
//
//   stpack build SOURCE -o OUT.stp --product product.ini [--uninstaller FILE]
//                [--cipher N] [--hash N] [--level N] [--compression zlib|zstd|best]
//   stpack build SOURCE -o OUT.stp --no-uninstaller [...]
//   stpack list PACKAGE
//   stpack extract PACKAGE FOLDER [--system-dir FOLDER]
//   stpack verify PACKAGE
//   stpack --version
//
// Exit codes: 0 done, 1 the work failed (the message names the file and the
// place), 2 the command line is wrong.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CorvennaVersion.h"
#include "text/Unicode.h"
#include "package/PackageError.h"
#include "package/PackageManifest.h"
#include "tools/stpack/Commands.h"
#include "tools/stpack/Console.h"
#include "uninstall/UninstallList.h"

namespace vo::stpack {
namespace {

// The full usage text, printed to standard output for help and to standard error after every usage
// error's message (see Run).
const char kUsage[] =
    "usage:\n"
    "  stpack init FOLDER [--publisher NAME] [--home-page URL]\n"
    "      Starts a product folder: a product.ini explaining every setting and an\n"
    "      empty payload/ folder for the product's files. --publisher writes your\n"
    "      company as the publisher and the folder under Program Files,\n"
    "      --home-page your home page for the list of installed programs.\n"
    "  stpack make FOLDER [-o OUT.exe] [--stub SetupStub.exe] [--uninstaller FILE]\n"
    "              [--no-uninstaller] [--cipher N] [--hash N] [--level N]\n"
    "              [--compression zlib|zstd|best] [--set KEY=VALUE]... [--files-outside]\n"
    "              [--sign COMMAND] [--unchecked-settings]\n"
    "      Turns the product folder (product.ini, payload/ or payload.manifest,\n"
    "      optional pictures) into its installer, <ExeName>Setup.exe by default.\n"
    "      The stub and Uninst.exe are found beside stpack or in\n"
    "      ../share/corvenna-setup/. --set gives a product.ini setting on the\n"
    "      command line (by name or number, over the file's; repeatable), as a\n"
    "      release pipeline passes the version: --set Version=1.2.3.\n"
    "      --sign runs COMMAND on Uninst.exe before it is packed and on the\n"
    "      finished installer; {in} in it is the file to sign, {out} the signed\n"
    "      file (leave {out} out for a tool that signs in place).\n"
    "      The licence files product.ini names must lie\n"
    "      in the product folder, reached through no link, unless --files-outside\n"
    "      is given. --unchecked-settings writes settings the installer cannot\n"
    "      use, for testing its own refusals.\n"
    "  stpack build SOURCE -o OUT.stp --product product.ini [--uninstaller FILE]\n"
    "               [--cipher N] [--hash N] [--level N] [--compression zlib|zstd|best]\n"
    "  stpack build SOURCE -o OUT.stp --no-uninstaller [--cipher N] [--hash N] [--level N]\n"
    "               [--compression zlib|zstd|best]\n"
    "      SOURCE is a manifest file (see the manual, below) or a folder tree.\n"
    "      The uninstaller Uninst.exe and its list Uninst.lst, made from the\n"
    "      product settings file --product, go last into the install folder.\n"
    "      --uninstaller names the program, by default Uninst.exe beside stpack;\n"
    "      --no-uninstaller adds neither (and --product is then ignored).\n"
    "      --cipher 0-8 (default 5, Rijndael), --hash 0-4 (default 3, SHA-256),\n"
    "      --level 0-9 (default 9) for zlib members. --compression chooses the\n"
    "      members' codec over product.ini's Compression: zlib (the default) or\n"
    "      best, which is zstd (level 19, 8 MiB window).\n"
    "  stpack manifest SETUP.EXE --id PUBLISHER.PRODUCT --url URL --license NAME\n"
    "                  --description TEXT [-o FOLDER]\n"
    "      Writes the Windows package manager's manifests (schema 1.10.0) for the\n"
    "      installer: version, locales (en-US, and zh-CN for a Chinese name) and\n"
    "      installer, with its switches, exit codes, architecture and SHA-256.\n"
    "  stpack list PACKAGE|INSTALLER\n"
    "  stpack extract PACKAGE|INSTALLER FOLDER [--system-dir FOLDER]\n"
    "      \"$System$\" and \"$Third$\" members go to --system-dir, by default\n"
    "      FOLDER/System.\n"
    "  stpack verify PACKAGE|INSTALLER\n"
    "      An installer is checked against the SHA-256 it carries of its package.\n"
    "  stpack --version (or -V)\n"
    "      Prints the tool's version.\n"
    "  stpack-try [--lang en|zh] [--windows win7|winxp|win10] [--keep] SETUP.EXE [FOLDER]\n"
    "      (Linux, beside stpack) Tries an installer under Wine in a throw-away\n"
    "      prefix: silent install, every member's bytes (and the product folder's\n"
    "      payload/), the uninstall entry and shortcut, then silent removal.\n"
    "      Exit code 0 when all of that holds.\n"
    "The manual, stpack.md, is installed in ../share/doc/corvenna-setup/ beside\n"
    "the folder stpack is in (/usr/share/doc/corvenna-setup/ for the .deb); in the\n"
    "source tree it is tools/README.md.\n";

// A distinct error type, so that Run can tell a wrong command line (exit code 2, followed by the
// usage text) from work that failed (exit code 1). Every check in this file that concerns the
// command line raises it.
class UsageError : public Error {
 public:
  using Error::Error;
};

// One command's parsed arguments. Options are keyed by name, with "-o" folded into "--output". A
// repeated option keeps only its last value; "--set" is the exception and keeps every value.
struct CommandLine {
  std::u16string command;
  std::vector<std::u16string> positional;
  std::map<std::u16string, std::u16string> options;  // "--level" -> "9"
  std::set<std::u16string> flags;                    // "--no-uninstaller"
  // Kept in command-line order, so a later assignment of the same key comes after an earlier one.
  std::vector<std::u16string> settings;              // every "--set KEY=VALUE", in order
};

// known: the options that take a value ("--level 9" or "--level=9"); flags:
// the options that take none.
CommandLine Parse(const std::vector<std::u16string>& arguments, const std::vector<std::u16string>& known,
                  const std::vector<std::u16string>& flags = {}) {
  // arguments[0] is always the command and is never parsed as an option. An empty argument list
  // leaves the command empty, which Dispatch reports.
  CommandLine line;
  line.command = arguments.empty() ? u"" : arguments[0];
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    // Only an argument longer than one character that starts with '-' is an option. A lone "-" is
    // kept as a positional argument.
    if (argument.size() > 1 && argument[0] == u'-') {
      std::u16string name = argument;
      std::optional<std::u16string> value;
      // The name is split at the first '=' only. "--set=Version=1.2" gives the name "--set" and
      // the value "Version=1.2", and "--level=" gives an empty value.
      size_t equals = argument.find(u'=');
      if (equals != std::u16string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
      // Flags are looked up before value-taking options, so a name in both lists would be treated
      // as a flag. A flag given twice is kept once in the set.
      if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
        if (value) throw UsageError("option " + Quoted(name) + " takes no value");
        line.flags.insert(name);
        continue;
      }
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        throw UsageError("unknown option " + Quoted(name) + " for " + Quoted(line.command));
      }
      if (!value) {
        // With no '=', the next argument is taken as the value even if it starts with '-'. For
        // example, "-o --level" sets the output to "--level".
        if (i + 1 >= arguments.size()) throw UsageError("option " + Quoted(name) + " needs a value");
        value = arguments[++i];
      }
      if (name == u"--set") {
        line.settings.push_back(*value);  // may be given again
        continue;
      }
      // "-o" and "--output" write the same slot, so whichever comes last wins.
      line.options[name == u"-o" ? u"--output" : name] = *value;
    } else {
      line.positional.push_back(argument);
    }
  }
  return line;
}

// Reads a numeric option, or returns fallback when the option is absent. Only one or two ASCII
// digits are accepted, which also keeps the value far from int overflow. For example, "08" gives
// 8, while "12" for --level (high 9) and "100" are refused. value is still computed for a
// non-digit, but ok rejects it.
int Number(const CommandLine& line, const std::u16string& option, int fallback, int low, int high) {
  auto it = line.options.find(option);
  if (it == line.options.end()) return fallback;
  const std::u16string& text = it->second;
  int value = 0;
  bool ok = !text.empty() && text.size() <= 2;
  for (char16_t c : text) {
    ok = ok && c >= u'0' && c <= u'9';
    value = value * 10 + (c - u'0');
  }
  if (!ok || value < low || value > high) {
    throw UsageError("option " + Utf16ToUtf8(option) + " takes a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not " + Quoted(text));
  }
  return value;
}

// The positional count must match exactly; too few and too many both raise UsageError.
void ExpectPositional(const CommandLine& line, size_t count) {
  if (line.positional.size() != count) {
    throw UsageError(Quoted(line.command) + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                     ", not " + std::to_string(line.positional.size()));
  }
}

// What build adds for the uninstaller, from --product, --uninstaller and
// --no-uninstaller.
std::optional<UninstallerSource> UninstallerFromCommandLine(const CommandLine& line) {
  // Rules for build: --no-uninstaller together with --uninstaller is refused. --no-uninstaller
  // with --product is accepted, and --product is ignored. Without --no-uninstaller, a non-empty
  // --product is required.
  auto product = line.options.find(u"--product");
  auto program = line.options.find(u"--uninstaller");
  if (line.flags.count(u"--no-uninstaller")) {
    if (program != line.options.end()) throw UsageError("give either --uninstaller or --no-uninstaller, not both");
    return std::nullopt;
  }
  if (product == line.options.end() || product->second.empty()) {
    throw UsageError(
        "the uninstaller's list needs the product settings: add --product product.ini, or build without the "
        "uninstaller with --no-uninstaller");
  }
  UninstallerSource source;
  source.productSettings = product->second;
  if (program != line.options.end()) {
    if (program->second.empty()) throw UsageError("--uninstaller needs a file");
    source.program = program->second;
  } else {
    // The program defaults to Uninst.exe in the executable's folder. When that folder is unknown
    // (empty), program is left unset while programIsDefault is still true.
    source.programIsDefault = true;
    const std::u16string folder = ExecutableFolder();
    if (!folder.empty()) source.program = folder + kUninstallerFileName;
  }
  return source;
}

// --compression zlib|zstd|best, or nullopt when not given.
std::optional<PackageCodec> Compression(const CommandLine& line) {
  auto it = line.options.find(u"--compression");
  if (it == line.options.end()) return std::nullopt;
  // The name is converted to UTF-8 and mapped by CodecFromName; any name it does not map is a
  // usage error.
  std::optional<PackageCodec> codec = CodecFromName(Utf16ToUtf8(it->second));
  if (!codec) throw UsageError("--compression takes zlib, zstd or best, not " + Quoted(it->second));
  return codec;
}

// Each command parses with its own list of known options and flags, so an option valid for one
// command is "unknown" to another. For example, --set given to build is refused.
void Dispatch(const std::vector<std::u16string>& arguments) {
  const std::u16string command = arguments.empty() ? u"" : arguments[0];
  if (command == u"build") {
    CommandLine line = Parse(arguments, {u"-o", u"--output", u"--cipher", u"--hash", u"--level", u"--product",
                                         u"--uninstaller", u"--compression"},
                             {u"--no-uninstaller"});
    ExpectPositional(line, 1);
    auto output = line.options.find(u"--output");
    // A missing -o and an empty one ("-o=") are refused alike.
    if (output == line.options.end() || output->second.empty()) throw UsageError("build needs -o OUT.stp");
    PackageWriterOptions options;
    // Ranges: --cipher 0 to 8, --hash 0 to 4, --level 0 to 9; the defaults come from the package
    // writer's constants.
    options.cipherIndex = Number(line, u"--cipher", kDefaultCipherIndex, 0, 8);
    options.hashIndex = Number(line, u"--hash", kDefaultHashIndex, 0, 4);
    options.level = Number(line, u"--level", kDefaultLevel, 0, 9);
    // UninstallerFromCommandLine and Compression run as arguments before BuildPackage starts, so
    // their usage errors come out before any file is read or written.
    BuildPackage(line.positional[0], output->second, options, UninstallerFromCommandLine(line), Compression(line));
  } else if (command == u"make") {
    CommandLine line = Parse(arguments, {u"-o", u"--output", u"--stub", u"--uninstaller", u"--cipher", u"--hash",
                                         u"--level", u"--compression", u"--set", u"--sign"},
                             {u"--no-uninstaller", u"--unchecked-settings", u"--files-outside"});
    ExpectPositional(line, 1);
    MakeOptions options;
    // Only "{in}" is required; "{out}" may be left out for a tool that signs in place.
    if (auto sign = line.options.find(u"--sign"); sign != line.options.end()) {
      options.signCommand = Utf16ToUtf8(sign->second);
      if (options.signCommand->find("{in}") == std::string::npos) {
        throw UsageError("--sign needs a command that names the file to sign as {in}, and the signed file as {out} "
                         "unless it signs in place: --sign 'osslsigncode sign -pkcs12 key.pfx -in {in} -out {out}'");
      }
    }
    options.productFolder = line.positional[0];
    // Binds each file option to its optional field through a pointer. An option that is given but
    // empty is refused; an absent one leaves the field unset, for MakeInstaller's defaults.
    for (auto [name, slot] : {std::pair{u"--output", &options.output}, std::pair{u"--stub", &options.stub},
                              std::pair{u"--uninstaller", &options.uninstaller}}) {
      auto it = line.options.find(name);
      if (it == line.options.end()) continue;
      if (it->second.empty()) throw UsageError(Utf16ToUtf8(name) + " needs a file");
      *slot = it->second;
    }
    options.noUninstaller = line.flags.count(u"--no-uninstaller") != 0;
    // make has no --product, since product.ini comes from the product folder; the conflict between
    // --uninstaller and --no-uninstaller is checked here instead, after parsing.
    if (options.noUninstaller && options.uninstaller) throw UsageError("give either --uninstaller or --no-uninstaller, not both");
    options.uncheckedSettings = line.flags.count(u"--unchecked-settings") != 0;
    options.filesOutside = line.flags.count(u"--files-outside") != 0;
    // Overrides are passed on as UTF-8 text in command-line order; their KEY=VALUE form is not
    // checked here.
    for (const std::u16string& assignment : line.settings) options.settingOverrides.push_back(Utf16ToUtf8(assignment));
    options.package.cipherIndex = Number(line, u"--cipher", kDefaultCipherIndex, 0, 8);
    options.package.hashIndex = Number(line, u"--hash", kDefaultHashIndex, 0, 4);
    options.package.level = Number(line, u"--level", kDefaultLevel, 0, 9);
    options.compression = Compression(line);
    MakeInstaller(options);
  } else if (command == u"manifest") {
    CommandLine line = Parse(arguments, {u"-o", u"--output", u"--id", u"--url", u"--license", u"--description"});
    ExpectPositional(line, 1);
    ManifestOptions options;
    options.installer = line.positional[0];
    // A missing option becomes an empty string; nothing here requires --id, --url, --license or
    // --description.
    auto text = [&](const char16_t* name) {
      auto it = line.options.find(name);
      return it == line.options.end() ? std::string() : Utf16ToUtf8(it->second);
    };
    options.id = text(u"--id");
    options.url = text(u"--url");
    options.license = text(u"--license");
    options.description = text(u"--description");
    auto output = line.options.find(u"--output");
    // outputFolder stays unset without -o, leaving WriteManifests its default.
    if (output != line.options.end()) options.outputFolder = output->second;
    WriteManifests(options);
  } else if (command == u"init") {
    CommandLine line = Parse(arguments, {u"--publisher", u"--home-page"});
    ExpectPositional(line, 1);
    // A missing --publisher or --home-page becomes an empty string.
    auto value = [&](const char16_t* option) {
      auto it = line.options.find(option);
      return it == line.options.end() ? std::u16string() : it->second;
    };
    InitProductFolder(line.positional[0], value(u"--publisher"), value(u"--home-page"));
  } else if (command == u"list" || command == u"verify") {
    // An empty list of known options makes every option a usage error for list and verify.
    CommandLine line = Parse(arguments, {});
    ExpectPositional(line, 1);
    if (command == u"list") {
      ListPackage(line.positional[0]);
    } else {
      VerifyPackage(line.positional[0]);
    }
  } else if (command == u"extract") {
    CommandLine line = Parse(arguments, {u"--system-dir"});
    ExpectPositional(line, 2);
    std::optional<std::u16string> systemDir;
    // A --system-dir that is given is passed on even when its value is empty; only an absent one
    // leaves systemDir unset.
    if (auto it = line.options.find(u"--system-dir"); it != line.options.end()) systemDir = it->second;
    ExtractPackageTo(line.positional[0], line.positional[1], systemDir);
  } else if (command.empty()) {
    throw UsageError("no command given");
  } else {
    throw UsageError("unknown command " + Quoted(command));
  }
}

}  // namespace

// Help is recognised only as the first argument, whatever follows it. The version is recognised
// only when it is the sole argument, so "stpack --version x" goes to Dispatch and fails as an
// unknown command.
int Run(const std::vector<std::u16string>& arguments) {
  if (!arguments.empty() && (arguments[0] == u"-h" || arguments[0] == u"--help" || arguments[0] == u"help")) {
    PrintOut(kUsage);
    return 0;
  }
  if (arguments.size() == 1 && (arguments[0] == u"--version" || arguments[0] == u"-V")) {
    PrintOut(std::string("stpack (") + kCorvennaProduct + ") " + kCorvennaVersion + "\n");
    return 0;
  }
  // The catch order matters. UsageError comes first so that it gets exit code 2 and the usage
  // text. bad_alloc is caught before std::exception, from which it derives, so that it is not
  // reported through its what() text.
  try {
    Dispatch(arguments);
    return 0;
  } catch (const UsageError& e) {
    PrintErr(std::string("stpack: ") + e.what() + "\n" + kUsage);
    return 2;
  } catch (const EPackageError& e) {
    // Package errors are prefixed with the name of their kind.
    PrintErr(std::string("stpack: ") + PackageErrorKindName(e.Kind()) + " error: " + e.what() + "\n");
  } catch (const std::bad_alloc&) {
    PrintErr("stpack: out of memory\n");
  } catch (const std::exception& e) {
    PrintErr(std::string("stpack: ") + e.what() + "\n");
  }
  // Exit code 1 for every failure other than a usage error.
  return 1;
}

}  // namespace vo::stpack
