/*
 * Defines the globals declared in globals.h; each starts empty, false or zero, except anmeldename.
 */
#include "base/globals.h"

QString programmpfad;
QString logpfad;
QString forminidatei;
QString gridinidatei;
QString eigeneberichtepfad;
QString temppfad;
QString dateiablageordner;
QString zentraleberichtepfad;
QString personalarchivpfad;
QString verbindungsstring;

bool sqlservermodus = false;
QString sqlserver;
QString sqldatenbank;
QString sqlbenutzer;
QString sqlprovider;
QString sqlpasswort;

QString anmeldename = QStringLiteral(" --");
QString windowsbenutzer;
QString anmeldeschreibzeichen;
QString anmeldepersonalnummer;
int suchpersonalnummer = 0;
int updategefunden = 0;
QString scankontext;
QString berichtsverbindung;

// Index 0 stays unused; every entry is empty until filled.
std::array<QString, 8> wochentagnamen;
