#pragma once
// The employee record's document buttons: a new document from the chosen template,
// the template registry and the scan window.
#include <QSqlDatabase>
#include <functional>

class Dataset;
class QComboBox;
class QWidget;

namespace DocumentRun {
// What a run takes from the record it is started in.
struct Akte {
    QWidget *fenster = nullptr;            // holds the template choice; parent of messages and dialogs
    Dataset *personal = nullptr;           // the employee's row
    std::function<void()> adresseBilden;   // rebuilds the address block before the fill
    std::function<QString()> archivOrdner; // the employee's folder; empty once the record is gone
};
// Fills the template combo with the registered names (the text typed stays).
void vorlagenFuellen(QComboBox *combo, const QSqlDatabase &db);
// "neues Dokument erstellen": fills the chosen template for the current employee,
// stores it in the archive and opens it in the desktop's program.
void neuesDokument(const Akte &akte, const QSqlDatabase &db);
// "Dokumentvorlagen einstellen": the registry, modal.
void vorlagenEinstellen(QWidget *fenster, const QSqlDatabase &db);
// "Dokument einscannen": the scan window for the current employee.
void scannen(const Akte &akte, const QSqlDatabase &db);
} // namespace DocumentRun
