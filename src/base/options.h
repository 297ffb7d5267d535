#pragma once
// The workstation's settings in "Aktualisierung.INI", typed. Every key's section, name and
// default is written once, in options.cpp; callers use the accessors below and never spell
// a key. Each read and write goes to the file, except the four flags of [Aktualisierung]
// that are read once when the file is opened and kept for the run (the options window
// changes them). Without a file reads give the defaults and writes are dropped.
#include "base/inifile.h"

#include <QDate>
#include <QString>
#include <optional>

class Options {
public:
    Options() = default; // no file: flags false until a file is opened
    explicit Options(const QString &fileName);

    bool isOpen() const { return m_ini.has_value(); }
    QString fileName() const { return m_ini ? m_ini->fileName() : QString(); }
    // For a module that keeps its own section's keys with their ranges (the vacation plan).
    IniFile *file() { return m_ini ? &*m_ini : nullptr; }

    // [Aktualisierung]; a setter changes the run's flag and writes the key.
    bool drucker1() const { return m_drucker1; } // print dialog on a plain print
    bool drucker2() const { return m_drucker2; } // originals/copies dialog
    bool personGruss() const { return m_personGruss; } // signature dataset selects rows
    bool datensicherung() const { return m_datensicherung; } // quick backup offered on exit
    bool setDrucker1(bool on);
    bool setDrucker2(bool on);
    bool setPersonGruss(bool on);
    bool setDatensicherung(bool on);
    // Dashboard refresh in minutes, as typed ("10" when missing).
    QString aktualisierungsintervall() const;
    bool setAktualisierungsintervall(const QString &minutes);

    // [PS]: the proxy of downloads and the update check (its password is in localsysdat).
    QString proxyServer() const;
    QString proxyUser() const;
    bool setProxyServer(const QString &server);
    bool setProxyUser(const QString &user);
    // A proxy password that older versions kept here: returned once and removed by
    // dropAlterProxyPasswort after it is stored in the local settings.
    std::optional<QString> alterProxyPasswort() const;
    bool dropAlterProxyPasswort();

    // [Pfade]: the backup folder, the given default (the data root) when missing.
    QString datensicherungspfad(const QString &def) const;
    // [start]: the user name the login dialog proposes.
    QString letzterBenutzer() const;
    bool setLetzterBenutzer(const QString &loginName);
    // [Web]: the template server's base address; empty = off.
    QString basisadresse() const;
    bool setBasisadresse(const QString &url);
    // [dokuvorlagenname]: generated file names start with the template's name.
    bool dokuvn() const;
    bool setDokuvn(bool on);

    // [PDF]: options of the PDF export.
    struct Pdf {
        bool embeddedFonts = false;
        bool printOptimized = true;
        bool background = false;
        bool compressed = true;
    };
    Pdf pdf() const;
    bool setPdf(const Pdf &p);

    // [KOPIEN]: copies of a report's last plain print (1 when never printed).
    int kopien(const QString &bericht) const;
    bool setKopien(const QString &bericht, int copies);

    // One section per report: print of originals and copies.
    struct Druckkopien {
        int anzahlOriginale = 1;
        int anzahlKopien = 0;
        QString druckerOriginale; // printer names; empty = the default printer
        QString druckerKopien;
        QString textOriginale;
        QString textKopien = QStringLiteral("Kopie");
    };
    Druckkopien druckkopien(const QString &bericht) const;
    bool setDruckkopien(const QString &bericht, const Druckkopien &d);

    // [Zeiterfassung]: the time recording's period and "all employees"; a date that is
    // missing or no date stays invalid.
    struct Zeiterfassung {
        QDate datumVon;
        QDate datumBis;
        bool alle = true;
    };
    Zeiterfassung zeiterfassung() const;
    bool setZeiterfassung(const Zeiterfassung &z);

private:
    std::optional<IniFile> m_ini;
    bool m_drucker1 = false;
    bool m_drucker2 = false;
    bool m_personGruss = false;
    bool m_datensicherung = false;
};
