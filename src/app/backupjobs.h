#pragma once
// The main window's jobs on the database file: data backup, repair and the quick backup
// at exit. File mode only; in server mode they point to PostgreSQL's own tools.
#include <QString>

class TForm1;

namespace BackupJobs {
// "Datensicherung": a copy of the database file to a file the user chooses.
void ActDatensicherungExecute(TForm1 &form);
// "Datenbankreparatur": safety copy, exclusive check and compaction, schema check, reconnect.
void ActDatenbankreparaturExecute(TForm1 &form);
// The quick backup at exit into "<day>.CAB" of the backup folder; false with *error.
bool quickBackup(TForm1 &form, QString *error);
} // namespace BackupJobs
