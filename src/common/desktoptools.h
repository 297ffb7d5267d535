#pragma once
// Programs of the desktop the main window starts.
#include <QString>
#include <QStringList>

namespace DesktopTools {
// The calculators tried, in this order.
QStringList calculatorCandidates();
// The first of them found in PATH (or in `searchPaths` when given); empty when none is
// installed.
QString calculatorProgram(const QStringList &searchPaths = {});
} // namespace DesktopTools
