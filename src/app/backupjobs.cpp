/*
 * Runs the main window's jobs on the SQLite database file: a copy to a file the user chooses, a
 * repair followed by a schema check, and the quick backup offered at exit. The copy and the repair
 * refuse in server mode. They read the file path first, then disconnect through the window's
 * datenbanktrennen, and stop if pending edits can be neither stored nor dropped. Both end by
 * calling the window's Timer1Timer, whose start step connects again. Progress and questions come
 * back through callbacks that write to the status line, a progress window or a wait dialog.
 */
#include "app/backupjobs.h"

#include "app/unit1.h"
#include "base/clock.h"
#include "common/schnellsicherung.h"
#include "base/session.h"
#include "base/gf.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "base/ui/waitdialog.h"
#include "common/ui/unit_progressform.h"
#include "data/connect.h"
#include "data/db.h"
#include "data/dbmaintenance.h"
#include "data/dm2.h"
#include "data/schema_upgrade.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

namespace BackupJobs {
namespace {

// The path comes from the local settings row. If reading the row throws, an empty default row
// still gives a path, so callers always get a value rather than an exception.
QString databaseFile() {
    try {
        return effectiveDatabasePath(LocalSettings::load(DM2->localconnect()));
    } catch (const Db::Error &) {
        return effectiveDatabasePath(LocalSettings::Row{});
    }
}

// In server mode the database is secured with the server's tools.
bool refusedInServerMode(TForm1 &form) {
    if (!session().sqlservermodus())
        return false;
    Msg::information(&form, QString::fromUtf8(DbMaintenance::kServerMode));
    // True means the user has been told, and the caller returns without touching the database.
    return true;
}

// Sets the text and repaints at once, because the callers run this from inside long work that does
// not return to the event loop.
void status(TForm1 &form, const QString &text) {
    form.statusText->setText(text);
    TGF::repaintWithoutInput();
}
} // namespace

void ActDatensicherungExecute(TForm1 &form) {
    if (refusedInServerMode(form))
        return;
    // The path is read before the disconnect. If the disconnect is refused, the job ends with
    // nothing copied and no restart.
    const QString source = databaseFile();
    if (!form.datenbanktrennen())
        return;
    const QString target = Msg::getSaveFileName(&form, QStringLiteral("Datensicherung"),
                                                session().programmpfad() + QStringLiteral("Datenkopie.db"), QString());
    // An empty target means the save dialog was cancelled. Nothing is copied, but the repaint and
    // the restart below still run, since the database is already disconnected.
    if (!target.isEmpty()) {
        QString error, damage;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = DbMaintenance::copyDatabase(source, target, &error, &damage);
        QApplication::restoreOverrideCursor();
        const QString done = DbMaintenance::copyDoneMessage(source, target);
        // There are three outcomes. A clean copy is reported as information, a copy with damage
        // text as a warning with the damage note, and a failed copy shows the error.
        if (ok && damage.isEmpty())
            Msg::information(&form, done);
        else if (ok)
            Msg::warning(&form, done + QStringLiteral("\n\n") + DbMaintenance::damagedCopyNote(damage));
        else
            Msg::error(&form, error);
    }
    TGF::repaintWithoutInput();
    // Runs the start step again, which connects the database that was disconnected above.
    form.Timer1Timer();
}

void ActDatenbankreparaturExecute(TForm1 &form) {
    if (refusedInServerMode(form))
        return;
    const QString file = databaseFile();
    if (!form.datenbanktrennen())
        return;
    // The bar starts at 5 and is set to 50 after the repair. Timer1Timer's stop step hides it
    // again.
    form.ProgressBar1->setValue(5);
    form.ProgressBar1->setVisible(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    status(form, QString::fromUtf8(DbMaintenance::kDisconnected));

    // A long repair shows that it works and can be stopped; nothing else takes input.
    WaitDialog wait(&form, QStringLiteral("Die Datenbank wird geprüft und repariert …"),
                    QStringLiteral("repairWait"));
    // The status callback writes each step to the status line. The question callback pauses the
    // wait dialog and drops the wait cursor while the user answers (default No), then sets the
    // cursor again. The wait dialog's own callback is passed last.
    const DbMaintenance::RepairOutcome r = DbMaintenance::repair(
        file, session().programmpfad(), Clock::now(), [&form](const QString &text) { status(form, text); }, 1000,
        [&form, &wait](const QString &question) {
            wait.pause();
            QApplication::restoreOverrideCursor();
            const bool yes = Msg::question(&form, question, QString(), QMessageBox::No);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return yes;
        },
        wait.callback());
    // The wait dialog is paused before the outcome's message boxes, as in the question callback.
    wait.pause();
    // Repaired logs and warns only when the file was rebuilt. Stopped adds the safety copy's path
    // only when one exists. Failed names the safety copy in its message. SafetyCopyFailed says
    // that no repair was attempted.
    switch (r.result) {
    case DbMaintenance::RepairResult::Repaired:
        status(form, QString::fromUtf8(DbMaintenance::kRepaired));
        if (r.rebuilt) {
            TGF::writelogentry(QStringLiteral("Datenbankreparatur: neu aufgebaut; ") + r.damage);
            Msg::warning(&form, DbMaintenance::rebuildReport(r));
        }
        break;
    case DbMaintenance::RepairResult::OtherUsers:
        Msg::warning(&form, QString::fromUtf8(DbMaintenance::kOtherUsers));
        break;
    case DbMaintenance::RepairResult::Stopped:
        Msg::information(&form, r.error + (r.safetyCopy.isEmpty() ? QString()
                                                                   : QStringLiteral("\nSicherungskopie: ") + r.safetyCopy));
        break;
    case DbMaintenance::RepairResult::Failed:
        TGF::writelogentry(QStringLiteral("Datenbankreparatur: ") + r.error);
        Msg::error(&form, QString::fromUtf8(DbMaintenance::kRepairFailed) + QStringLiteral("\n\n") + r.error +
                              QStringLiteral("\n\nDie Datenbank ist unverändert; Sicherungskopie: ") + r.safetyCopy);
        break;
    case DbMaintenance::RepairResult::SafetyCopyFailed:
        Msg::error(&form, r.error + QStringLiteral("\n\nOhne Sicherungskopie wird die Datenbank nicht repariert."));
        break;
    }
    form.ProgressBar1->setValue(50);

    // Without exclusive use, or when stopped, nothing was changed, and the others'
    // connection keeps the schema as it is; the check then waits for the next connect.
    bool confirm = false;
    // The schema check runs on a connection of its own. It is closed on every path, also after a
    // thrown Db::Error, whose message becomes the failure.
    if (r.result == DbMaintenance::RepairResult::Repaired || r.result == DbMaintenance::RepairResult::Failed) {
        status(form, QString::fromUtf8(DbMaintenance::kCheckRunning));
        const QString conn = QStringLiteral("velmo_reparatur");
        QString failure;
        try {
            const QSqlDatabase db = Db::openSqlite(file, conn);
            const SchemaUpgrade::UpgradeResult up = SchemaUpgrade::datenbankcheck(
                db, [&form](const QString &statement) { status(form, statement); });
            if (!up.ok)
                failure = up.error;
        } catch (const Db::Error &e) {
            failure = e.message();
        }
        Db::closeConnection(conn);
        if (!failure.isEmpty())
            Msg::error(&form, failure);
        status(form, QString::fromUtf8(DbMaintenance::kCheckDone));
        // A closing confirmation comes only for a plain repair whose check passed. A rebuilt file
        // has already been warned about, and a Failed result never confirms.
        confirm = failure.isEmpty() && r.result == DbMaintenance::RepairResult::Repaired && !r.rebuilt;
    }
    QApplication::restoreOverrideCursor();
    // The status line alone is easily missed: a repair that went through says so.
    if (confirm)
        Msg::information(&form, QString::fromUtf8(DbMaintenance::kRepaired) + QStringLiteral(".\n") +
                                    QString::fromUtf8(DbMaintenance::kCheckDone) + QStringLiteral("."));
    form.Timer1Timer();
}

bool quickBackup(TForm1 &form, QString *error) {
    // The file name is made from the backup folder setting, the program folder and today's date.
    const QString cab =
        Schnellsicherung::quickBackupFile(form.iniSettings.datensicherungspfad, session().programmpfad(), Clock::today());
    Tprogressform progress(&form);
    progress.Label2->setText(QStringLiteral("angelegte Sicherungsdatei: ") + cab);
    progress.show();
    TGF::repaintWithoutInput();
    QString damage;
    // The callback moves the progress window and repaints it. Damage text on a successful copy
    // only adds a warning. The return value is the copy's success alone, and a failure is left to
    // the caller through *error.
    const bool ok = Schnellsicherung::quickBackup(
        databaseFile(), cab, error,
        [&progress](int percent) {
            progress.setPosition(percent);
            TGF::repaintWithoutInput();
        },
        &damage);
    progress.hide();
    if (ok && !damage.isEmpty())
        Msg::warning(&form, QStringLiteral("Die schnelle Datenbanksicherung %1 wurde geschrieben.\n\n").arg(cab) +
                                DbMaintenance::damagedCopyNote(damage));
    return ok;
}

} // namespace BackupJobs
