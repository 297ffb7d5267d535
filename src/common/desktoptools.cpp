/*
 * Finds a calculator program to start: the candidate names are tried in a fixed order, and the
 * first one that exists as an executable wins.
 */
#include "common/desktoptools.h"

#include <QStandardPaths>

namespace DesktopTools {

QStringList calculatorCandidates() {
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("xcalc")};
}

// With empty searchPaths, findExecutable searches the system PATH.
QString calculatorProgram(const QStringList &searchPaths) {
    for (const QString &name : calculatorCandidates()) {
        const QString path = QStandardPaths::findExecutable(name, searchPaths);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace DesktopTools
