/*
 * Connects an employee record window to the document functions: filling the template combo box,
 * creating a document from a template and the current row, opening the template editor and opening
 * the scan window. neuesDokument collects the template, the row's values, the archive folder and a
 * prompt callback into a Lauf, runs Employee::Documents::erstellen and reports the outcome.
 */
#include "personnel/ui/dokumentlauf.h"

#include "base/clock.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "data/dataset.h"
#include "data/db.h"
#include "personnel/documents.h"
#include "personnel/ui/unit9.h"
#include "personnel/ui/unit_dokumentvorlagen.h"
#include "personnel/ui/unit_scantopdf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QUrl>

namespace DocumentRun {

void vorlagenFuellen(QComboBox *combo, const QSqlDatabase &db) {
    // A database error leaves the combo as it was; names come sorted with German collation, and
    // empty names are skipped.
    const QString text = combo->currentText();
    QStringList names;
    try {
        QSqlQuery q = Db::run(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1%3")
                                      .arg(Db::sqlName(QStringLiteral("Vorlage Name")),
                                           Db::sqlName(QStringLiteral("Dokumentvorlagen")), Db::collateGerman(db)));
        while (q.next())
            if (!q.value(0).toString().isEmpty())
                names << q.value(0).toString();
    } catch (const Db::Error &) {
        return;
    }
    // Signals are blocked while refilling. The earlier text is found again ignoring case; when it
    // is missing, an editable combo keeps it as edit text.
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(names);
    const int at = combo->findText(text, Qt::MatchFixedString);
    combo->setCurrentIndex(at);
    if (at < 0 && combo->isEditable())
        combo->setEditText(text);
    combo->blockSignals(false);
}

void neuesDokument(const Akte &akte, const QSqlDatabase &db) {
    QWidget *w = akte.fenster;
    auto *combo = w->findChild<QComboBox *>(QStringLiteral("wwDBLookupCombo2"));
    auto *check = w->findChild<QCheckBox *>(QStringLiteral("checkdokuVN"));
    Dataset *ds = akte.personal;
    // Does nothing without the combo, an open dataset or a current row.
    if (!combo || !ds || !ds->isOpen() || ds->currentRow() < 0)
        return;
    Employee::Documents::Lauf lauf;
    lauf.vorlagenName = combo->currentText();
    std::optional<QString> pfad;
    try {
        pfad = Employee::Documents::vorlagenPfad(db, lauf.vorlagenName);
    } catch (const Db::Error &e) {
        Msg::error(w, e.message());
        return;
    }
    if (!pfad) {
        Msg::information(w, QStringLiteral("Bitte wählen Sie eine Dokumentvorlage."));
        return;
    }
    lauf.vorlage = *pfad;
    // The address block is rebuilt first; the row stays in editing for the record's save.
    akte.adresseBilden();
    lauf.ordner = akte.archivOrdner();
    lauf.vorlagennameVorn = check && check->isChecked();
    for (const QString &f : ds->fieldNames())
        lauf.row.insert(f, ds->value(f));
    lauf.heute = Clock::today();
    // The prompt dialog is created only on the first bookmark question, and the lambda captures
    // prompt and w by reference. QPointer turns null if the dialog is destroyed elsewhere, so the
    // delete below then acts on null.
    QPointer<TForm9> prompt;
    lauf.fragen = [&](const QString &textmarke) -> std::optional<QString> {
        if (!prompt)
            prompt = new TForm9(w);
        return prompt->abfragen(textmarke);
    };
    const Employee::Documents::Ergebnis r = Employee::Documents::erstellen(lauf);
    delete prompt;
    // A cancelled run ends without a message.
    if (r.abgebrochen)
        return;
    if (!r.ok) {
        Msg::error(w, r.fehler);
        return;
    }
    // The second text is shown when no program opens the file.
    Msg::openFile(w, r.datei,
                  QStringLiteral("Das Dokument wurde gespeichert:\n%1\n\nEs ist kein Programm eingerichtet, "
                                 "das diese Datei öffnet.")
                      .arg(QDir::toNativeSeparators(r.datei)));
}

void vorlagenEinstellen(QWidget *fenster, const QSqlDatabase &db) {
    TDokumentvorlagen dlg(db, fenster);
    dlg.exec();
    // The combo is refilled after the modal editor closes, so that its changes appear there.
    if (auto *combo = fenster->findChild<QComboBox *>(QStringLiteral("wwDBLookupCombo2")))
        vorlagenFuellen(combo, db);
}

void scannen(const Akte &akte, const QSqlDatabase &db) {
    // archivOrdner is passed uncalled, unlike in neuesDokument.
    TScanToPDF::showFor(db, akte.archivOrdner);
}

} // namespace DocumentRun
