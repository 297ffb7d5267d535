#pragma once
// The run of the program on this workstation: folders below the data root (set once at
// start), the shared database's kind and file storage (set by every connect), who is
// logged in (set at the deferred start and by each login) and the settings file. One
// object for the whole run; a test sets it up instead of single values.
#include "base/options.h"

#include <QString>

class Session {
public:
    // Folders and files below the data root, folders with trailing '/'.
    struct Pfade {
        QString programmpfad; // the data root
        QString logpfad;
        QString forminidatei;
        QString gridinidatei;
        QString eigeneberichtepfad;
        QString temppfad;
        // The folders and files of a data root (nothing is created).
        static Pfade unter(const QString &root);
    };
    // File storage below localsysdat.DateiAblagePfad (folders with trailing '/'; all empty
    // before the first connect).
    struct Ablage {
        QString dateiablageordner;
        QString zentraleberichtepfad;
        QString personalarchivpfad;
        static Ablage unter(const QString &dateiablageordner);
    };
    // The shared database of this workstation, from localsysdat. Its password is read from
    // the local settings where it is needed and never kept here.
    struct Verbindung {
        bool sqlservermodus = false; // PostgreSQL, else the SQLite file
        QString sqlserver;           // host[:port]
        QString sqldatenbank;
        // Connection name the reports' signature dataset uses; empty: slot 1's database.
        QString berichtsverbindung;
    };
    // The user of the session.
    struct Benutzer {
        QString windowsbenutzer;                           // login name of the process owner, lower case
        QString anmeldename = QStringLiteral(" --");       // change logs and caption
        QString anmeldeschreibzeichen;                     // from the login's Personal row
        QString anmeldepersonalnummer;                     // as text; empty without a login
    };

    const Pfade &pfade() const { return m_pfade; }
    const QString &programmpfad() const { return m_pfade.programmpfad; }
    const QString &logpfad() const { return m_pfade.logpfad; }
    const QString &forminidatei() const { return m_pfade.forminidatei; }
    const QString &gridinidatei() const { return m_pfade.gridinidatei; }
    const QString &eigeneberichtepfad() const { return m_pfade.eigeneberichtepfad; }
    const QString &temppfad() const { return m_pfade.temppfad; }
    void setPfade(const Pfade &p) { m_pfade = p; }

    const Ablage &ablage() const { return m_ablage; }
    const QString &dateiablageordner() const { return m_ablage.dateiablageordner; }
    const QString &zentraleberichtepfad() const { return m_ablage.zentraleberichtepfad; }
    const QString &personalarchivpfad() const { return m_ablage.personalarchivpfad; }
    void setAblage(const Ablage &a) { m_ablage = a; }

    const Verbindung &verbindung() const { return m_verbindung; }
    bool sqlservermodus() const { return m_verbindung.sqlservermodus; }
    const QString &berichtsverbindung() const { return m_verbindung.berichtsverbindung; }
    void setVerbindung(const Verbindung &v) { m_verbindung = v; }
    void setBerichtsverbindung(const QString &name) { m_verbindung.berichtsverbindung = name; }

    const Benutzer &benutzer() const { return m_benutzer; }
    const QString &anmeldename() const { return m_benutzer.anmeldename; }
    const QString &windowsbenutzer() const { return m_benutzer.windowsbenutzer; }
    const QString &anmeldeschreibzeichen() const { return m_benutzer.anmeldeschreibzeichen; }
    const QString &anmeldepersonalnummer() const { return m_benutzer.anmeldepersonalnummer; }
    void setBenutzer(const Benutzer &b) { m_benutzer = b; }
    // The deferred start: the process owner works under his own name, nobody is logged in.
    void setWindowsbenutzer(const QString &name) { m_benutzer = {name, name, {}, {}}; }
    // A successful login.
    void anmelden(const QString &loginName, const QString &schreibzeichen, const QString &personalnummer) {
        m_benutzer = {m_benutzer.windowsbenutzer, loginName, schreibzeichen, personalnummer};
    }
    // Back to the process owner's name after a logout.
    void abmelden() { setWindowsbenutzer(m_benutzer.windowsbenutzer); }

    // The personnel number a window opened from the main window or the staff list is to
    // locate (0 = a new record).
    int suchpersonalnummer() const { return m_suchpersonalnummer; }
    void setSuchpersonalnummer(int nr) { m_suchpersonalnummer = nr; }

    // "Aktualisierung.INI", open for the whole run.
    Options &einstellungenini() { return m_einstellungen; }
    const Options &einstellungenini() const { return m_einstellungen; }
    void setEinstellungenini(const Options &o) { m_einstellungen = o; }

private:
    Pfade m_pfade;
    Ablage m_ablage;
    Verbindung m_verbindung;
    Benutzer m_benutzer;
    int m_suchpersonalnummer = 0;
    Options m_einstellungen;
};

// The session of this run.
Session &session();
