#pragma once
// Texts cross between the core (UTF-8 std::string) and Qt here.
#include <QString>
#include <string>
#include <string_view>

namespace zor::gui {

inline QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string stdText(const QString& text) {
  return text.toStdString();
}

}  // namespace zor::gui
