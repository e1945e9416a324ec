/*
 * Turns a pipe-separated filter string into Qt's format, taking one description and pattern pair
 * at a time.
 */
#include "FileFilter.h"

#include <QStringList>

#include "QtText.h"

namespace zor::gui {

QString qtFileFilter(std::string_view filter) {
  const QStringList parts = qText(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    // The empty entry left by the closing "||" ends the list.
    if (description.isEmpty()) break;
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (auto& p : patterns) {
      p = p.trimmed();
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    const QString joined = patterns.join(QLatin1Char(' '));
    // Qt takes the patterns from the last parentheses of the description.
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
    // For example, "All Files (*.*)" loses its parentheses and gets " (*)" from the converted
    // patterns instead.
    if (open >= 0 && description.endsWith(QLatin1Char(')'))) description.truncate(open);
    filters << description.trimmed() + QStringLiteral(" (") + joined + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace zor::gui
