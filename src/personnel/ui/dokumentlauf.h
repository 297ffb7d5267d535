#pragma once
// The employee record's document buttons: a new document from the chosen template,
// the template registry and the scan window.
#include <QSqlDatabase>

class QComboBox;
class TMitarbeiter;

namespace Dokumentlauf {
// Fills the template combo with the registered names (the text typed stays).
void vorlagenFuellen(QComboBox *combo, const QSqlDatabase &db);
// "neues Dokument erstellen": fills the chosen template for the current employee,
// stores it in the archive and opens it in the desktop's program.
void neuesDokument(TMitarbeiter *w, const QSqlDatabase &db);
// "Dokumentvorlagen einstellen": the registry, modal.
void vorlagenEinstellen(TMitarbeiter *w, const QSqlDatabase &db);
// "Dokument einscannen": the scan window for the current employee.
void scannen(TMitarbeiter *w, const QSqlDatabase &db);
} // namespace Dokumentlauf
