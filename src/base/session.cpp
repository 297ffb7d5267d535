/*
 * Builds the folder sets of a data root and of the file storage by appending fixed names, and
 * holds the single Session of the run.
 */
#include "base/session.h"

// root must already end in '/', as initProgramPaths passes it, or the names run into the folder
// name.
Session::Pfade Session::Pfade::unter(const QString &root) {
    Pfade p;
    p.programmpfad = root;
    p.logpfad = root + QStringLiteral("log/");
    p.forminidatei = root + QStringLiteral("velmoform.ini");
    p.gridinidatei = root + QStringLiteral("VELMOGRD.INI");
    p.eigeneberichtepfad = root + QStringLiteral("EigeneBerichte/");
    p.temppfad = root + QStringLiteral("temp/");
    return p;
}

Session::Ablage Session::Ablage::unter(const QString &dateiablageordner) {
    Ablage a;
    a.dateiablageordner = dateiablageordner;
    a.zentraleberichtepfad = dateiablageordner + QStringLiteral("ZentraleBerichte/");
    a.personalarchivpfad = dateiablageordner + QStringLiteral("personalarchive/");
    return a;
}

Session &session() {
    static Session s;
    return s;
}
