/*
 * Builds trace texts with textf. dateText takes localTime and names weekday and month from fixed
 * English tables, so the process locale never changes it. sessionBanner frames that date between
 * star lines, and appendToFile opens, writes and closes the file for each entry.
 */
#include "trace_text.h"

#include <cstdio>

#include "text_format.h"
#include "zor/platform/system.h"

namespace zor::modloader {

std::string dateText() {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const platform::CalendarTime now = platform::localTime();
  // Out-of-range values fall back to index 0 instead of reading outside the tables.
  const int weekday = now.weekday >= 0 && now.weekday < 7 ? now.weekday : 0;
  const int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
  // %3d pads the day to three places, so the fifth of December gives "Dec  5".
  return textf("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kWeekdays[weekday], kMonths[month], now.day,
               now.hour, now.minute, now.second, now.year);
}

std::string sessionBanner(const char* text) {
  static constexpr const char* kTitleLine =
      "/*               Mod Loader Trace Session                       */";
  const std::string now = dateText();
  if (text == nullptr) {
    return textf("\n\n\n%s\n%s\n%s\n%s\n\n", kStarLine, kTitleLine, kStarLine, now.c_str());
  }
  return textf("\n\n\n%s\n%s\n%s\n%s\n%s\n\n%s\n\n", kStarLine, kTitleLine, kStarLine, now.c_str(),
               text, kStarLine);
}

void appendToFile(const std::string& path, const std::string& text) {
  // An empty path writes nothing.
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

}  // namespace zor::modloader
