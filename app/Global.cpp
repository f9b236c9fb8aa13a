/*
 * Holds the start-up globals and builds the running-product and concurrent-run message boxes, in
 * Chinese or English according to the language value passed in.
 */
#include "app/Global.h"

namespace vo {

// Stays English until start-up sets the language.
int UiLanguage = kUiEnglish;
std::u16string RunningWindowClass;
std::u16string RunningWindowTitle;
std::u16string RunningWindowTitleAlt;
std::u16string FoundRunningTitle;

// For example, if the first title matches no window and the second one does, the second title is
// returned.
std::u16string FindRunningTitle(const WindowFinder& windowExists, const std::u16string& windowClass,
                                const std::u16string& title, const std::u16string& titleAlt) {
  if (windowExists(windowClass, title)) return title;
  if (windowExists(windowClass, titleAlt)) return titleAlt;
  return {};
}

MessageBoxText RunningProductMessage(int uiLanguage, const std::u16string& foundTitle,
                                     const std::u16string& firstTitle) {
  if (uiLanguage == kUiChinese) return {foundTitle + u"正在运行，请先退出后再进行安装。", StartupCaption(uiLanguage)};
  return {firstTitle + u" program is running, please close it first.", StartupCaption(uiLanguage)};
}

MessageBoxText AnotherRunMessage(int uiLanguage, const std::u16string& productName) {
  if (uiLanguage == kUiChinese) {
    return {u"“" + productName + u"”的另一个安装或卸载程序正在运行。请等它结束后点击“重试”。", StartupCaption(uiLanguage)};
  }
  return {u"Another installation or removal of " + productName +
              u" is running. Wait until it has finished, then click Retry.",
          StartupCaption(uiLanguage)};
}

// Every start-up box takes its caption from here, so both messages share it.
std::u16string StartupCaption(int uiLanguage) { return uiLanguage == kUiChinese ? u"安装向导" : u"Setup"; }

}  // namespace vo
