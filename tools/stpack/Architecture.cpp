/*
 * Decides whether an installer is x86 or x64 from the program's PE machine field and the
 * Architecture line of product.ini. ProgramArchitecture maps the two supported machine codes and
 * throws ToolError for any other. ProductArchitecture calls it only when a program is given, lets
 * a non-empty setting win, and throws when the setting and the program disagree.
 */
#include "tools/stpack/Architecture.h"

#include <cstdio>

#include "pe/PeImage.h"
#include "tools/stpack/Commands.h"

namespace vo::stpack {
namespace {

// PE header machine values for i386 and AMD64.
constexpr uint16_t kMachineI386 = 0x14C, kMachineAmd64 = 0x8664;

std::string Hex(uint16_t value) {
  char text[8];
  // Eight bytes hold "0x", at most four hex digits and the terminator for any uint16_t.
  std::snprintf(text, sizeof text, "0x%x", unsigned(value));
  return text;
}

}  // namespace

const char* ArchitectureName(Architecture architecture) { return architecture == Architecture::kX64 ? "x64" : "x86"; }

std::optional<Architecture> ProgramArchitecture(pe::Source& program, const std::string& programName) {
  const std::optional<uint16_t> machine = pe::ReadMachine(program);
  // No machine value passes through as nullopt rather than an error.
  if (!machine) return std::nullopt;
  if (*machine == kMachineI386) return Architecture::kX86;
  if (*machine == kMachineAmd64) return Architecture::kX64;
  throw ToolError(programName + ": is a program for machine " + Hex(*machine) + (*machine == 0xAA64 ? " (ARM64)" : "") +
                  "; installers are made for x86 and x64 programs");
}

std::optional<Architecture> ProductArchitecture(const ProductSettingsFile& settings, const std::string& settingsName,
                                                pe::Source* program, const std::string& programName) {
  std::optional<Architecture> programs;
  if (program) programs = ProgramArchitecture(*program, programName);
  // An empty setting defers to the program, which may itself give nullopt.
  if (settings.architecture.empty()) return programs;
  // Any non-empty value other than "x64" is taken as x86.
  const Architecture set = settings.architecture == "x64" ? Architecture::kX64 : Architecture::kX86;
  if (programs && *programs != set) {
    throw ToolError(settings.PlaceOf(settingsName, "Architecture") + ": Architecture is " + ArchitectureName(set) +
                    ", but " + programName + " is an " + ArchitectureName(*programs) +
                    " program: set Architecture = " + ArchitectureName(*programs) +
                    ", or leave the line out to take the program's");
  }
  return set;
}

}  // namespace vo::stpack
