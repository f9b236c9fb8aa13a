/*
 * Validates a row's target folder and file name so that joined paths stay inside the install or
 * system folder and can be created by Windows. TargetFolder strips an optional leading "$System$"
 * or "$Third$" token, FileName rejects any token, and both hand the rest to RelativeProblem, which
 * splits on "\" and checks each part with NameProblem. A Problem carries its reason and whether it
 * counts as an escape, and Phrase turns it into one message naming the cell and the base folder.
 */
#include "package/MemberPath.h"

#include <string_view>

#include "text/Unicode.h"

namespace vo {
namespace {

const char16_t kSystemToken[] = u"$System$";
const char16_t kThirdToken[] = u"$Third$";

// Callers pass at no greater than text.size(), so the subtraction gives the characters left; a
// token that would run past the end does not match.
bool MatchesIgnoringCase(const std::u16string& text, size_t at, std::u16string_view token) {
  if (text.size() - at < token.size()) return false;
  for (size_t k = 0; k < token.size(); ++k)
    if (AsciiUpper(text[at + k]) != AsciiUpper(token[k])) return false;
  return true;
}

// Every row's folder and file name pass here: the tokens are compared as
// views and only where a "$" stands, so a path costs no allocation.
bool HoldsTokenAfterStart(const std::u16string& text) {
  // The search starts at index 1, so a token at the very start is left to SystemFolderTokenLength.
  for (size_t at = text.find(u'$', 1); at != std::u16string::npos; at = text.find(u'$', at + 1))
    if (MatchesIgnoringCase(text, at, kSystemToken) || MatchesIgnoringCase(text, at, kThirdToken)) return true;
  return false;
}

std::string Q(const std::u16string& text) { return "\"" + Utf16ToUtf8(text) + "\""; }

// What is wrong, and whether it is a way out of the base folder (the message
// then says so) or a name Windows would not create as written.
struct Problem {
  bool escapes = false;
  std::string reason;  // empty: none
  explicit operator bool() const { return !reason.empty(); }
};

Problem Escape(std::string reason) { return {true, std::move(reason)}; }
Problem Unusable(std::string reason) { return {false, std::move(reason)}; }

bool IsDeviceName(const std::u16string& name) {
  // The device is opened whatever follows a dot, and Windows drops spaces
  // before that dot.
  std::u16string base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  for (char16_t& c : base) c = AsciiUpper(c);
  if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL") return true;
  // The console's two halves and the clock are devices too.
  if (base == u"CONIN$" || base == u"CONOUT$" || base == u"CLOCK$") return true;
  // COM and LPT take the digits 1 to 9 and the superscripts 1, 2 and 3.
  const char16_t digit = base.size() == 4 ? base[3] : 0;
  return base.size() == 4 && (base.compare(0, 3, u"COM") == 0 || base.compare(0, 3, u"LPT") == 0) &&
         ((digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3');
}

// One file or folder name.
Problem NameProblem(const std::u16string& name) {
  // "." and ".." count as escapes, since either one changes the folder a path resolves to.
  if (name == u"..") return Escape("a \"..\" part");
  if (name == u".") return Escape("a \".\" part");
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return Unusable("a control character");
    if (c == u'/') return Escape("a \"/\", which Windows takes as a separator");
    if (c == u':') return Escape("a \":\" (a drive or a stream name)");
  }
  if (name.find_first_of(u"<>\"|?*") != std::u16string::npos) {
    return Unusable("the name " + Q(name) + " holds a character Windows refuses in names");
  }
  // name is never empty here: RelativeProblem rejects empty parts before calling.
  if (name.back() == u'.' || name.back() == u' ') {
    return Unusable("the name " + Q(name) + " ends in a dot or a space, which Windows drops from names");
  }
  if (IsDeviceName(name)) return Escape("the name " + Q(name) + " is a name Windows keeps for a device");
  return {};
}

// A relative path of names separated by "\": a folder (empty, or each name
// followed by "\") or a file (names, the last one not followed by "\").
Problem RelativeProblem(const std::u16string& path, bool folder) {
  if (path.empty()) return folder ? Problem{} : Unusable("no name");
  // Limits first, so a huge path costs one comparison.
  if (path.size() > kMaxMemberPathLength) {
    return Unusable("longer than " + std::to_string(kMaxMemberPathLength) + " characters");
  }
  // The doubled separator is tested before the single one, so a UNC path gets its own reason.
  if (path.compare(0, 2, u"\\\\") == 0) return Escape("a UNC or device path");
  if (path[0] == u'\\') return Escape("a rooted path");
  if (path.size() >= 2 && path[1] == u':') return Escape("a drive letter");
  if (!folder && path.back() == u'\\') return Unusable("no file name after its last \"\\\"");
  size_t folders = 0;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string part = path.substr(start, end - start);
    if (part.empty()) return Escape("an empty part (a doubled \"\\\")");
    if (Problem problem = NameProblem(part)) return problem;
    // Only parts followed by "\" count as folders: "a\b\c.txt" has two folder levels.
    if (end < path.size() && ++folders > kMaxMemberFolderDepth) {
      return Unusable("more than " + std::to_string(kMaxMemberFolderDepth) + " folder levels");
    }
    start = end + 1;
  }
  // A folder path must end in "\", so for folders "" and "a\" are accepted while "a" is not.
  if (folder && path.back() != u'\\') return Unusable("no \"\\\" at its end");
  return {};
}

std::string Phrase(const char* cell, const std::u16string& text, const Problem& problem, const char* base) {
  if (problem.escapes) return std::string(cell) + " " + Q(text) + " leaves the " + base + " folder: " + problem.reason;
  return std::string(cell) + " " + Q(text) + " is not usable as written: " + problem.reason;
}

// Example: "$Third$Lib\" has a token of length 7, rest "Lib\", and passes. A leading "$" that is
// neither token is an escape, and so is any "$" after a token.
Problem TargetFolder(const std::u16string& targetFolder, std::u16string* rest) {
  const size_t token = SystemFolderTokenLength(targetFolder);
  if (token == 0 && !targetFolder.empty() && targetFolder[0] == u'$') {
    return Escape("a \"$\" at its start that is neither \"$System$\" nor \"$Third$\"");
  }
  *rest = targetFolder.substr(token);
  if (token > 0 && rest->find(u'$') != std::u16string::npos) return Escape("a \"$\" after its token");
  if (HoldsTokenAfterStart(targetFolder)) return Escape("a \"$System$\" or \"$Third$\" token after its start");
  return RelativeProblem(*rest, true);
}

Problem FileName(const std::u16string& fileName) {
  // Unlike a target folder, a file name may carry neither token, not even at its start.
  if (HoldsTokenAfterStart(fileName) || (!fileName.empty() && SystemFolderTokenLength(fileName) > 0)) {
    return Escape("a \"$System$\" or \"$Third$\" token");
  }
  return RelativeProblem(fileName, false);
}

const char* BaseName(const std::u16string& targetFolder) {
  return SystemFolderTokenLength(targetFolder) > 0 ? "system" : "install";
}

}  // namespace

// The returned lengths are the token sizes, so substr(token) leaves the path after the token.
size_t SystemFolderTokenLength(const std::u16string& targetFolder) {
  if (MatchesIgnoringCase(targetFolder, 0, kSystemToken)) return 8;
  if (MatchesIgnoringCase(targetFolder, 0, kThirdToken)) return 7;
  return 0;
}

std::u16string MemberFileName(const std::u16string& fileName) {
  const size_t cut = fileName.rfind(u'\\');
  return cut == std::u16string::npos ? fileName : fileName.substr(cut + 1);
}

std::string TargetFolderProblem(const std::u16string& targetFolder) {
  std::u16string rest;
  const Problem problem = TargetFolder(targetFolder, &rest);
  return problem ? Phrase("target folder", targetFolder, problem, BaseName(targetFolder)) : std::string();
}

std::string FileNameProblem(const std::u16string& fileName) {
  const Problem problem = FileName(fileName);
  return problem ? Phrase("file name", fileName, problem, "install") : std::string();
}

// The folder is checked before the file name, so only the first problem is reported. The combined
// length counts the folder without its token plus only the last name of fileName.
std::string MemberPathProblem(const std::u16string& targetFolder, const std::u16string& fileName) {
  std::u16string rest;
  if (Problem problem = TargetFolder(targetFolder, &rest)) {
    return Phrase("target folder", targetFolder, problem, BaseName(targetFolder));
  }
  if (Problem problem = FileName(fileName)) return Phrase("file name", fileName, problem, BaseName(targetFolder));
  if (rest.size() + MemberFileName(fileName).size() > kMaxMemberPathLength) {
    return "target folder " + Q(targetFolder) + " and file name " + Q(fileName) + " together are longer than " +
           std::to_string(kMaxMemberPathLength) + " characters";
  }
  return {};
}

std::string RelativeFilePathProblem(const std::u16string& path) {
  const Problem problem = FileName(path);
  return problem ? Phrase("path", path, problem, "install") : std::string();
}

}  // namespace vo
