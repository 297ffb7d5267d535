#pragma once
// System-wide globals shared by every window and module.
#include <QString>
#include <array>

// Folders and files below the data root (with trailing '/').
extern QString programmpfad;
extern QString logpfad;
extern QString forminidatei;
extern QString gridinidatei;
extern QString eigeneberichtepfad;
extern QString temppfad;
// Set by the connect.
extern QString dateiablageordner;
extern QString zentraleberichtepfad;
extern QString personalarchivpfad;
extern QString verbindungsstring;

// Connection settings of this workstation (from localsysdat).
extern bool sqlservermodus;
extern QString sqlserver;
extern QString sqldatenbank;
extern QString sqlbenutzer;
extern QString sqlprovider;
extern QString sqlpasswort;

// User and login.
extern QString anmeldename;
extern QString windowsbenutzer;
extern QString anmeldeschreibzeichen;
extern QString anmeldepersonalnummer;
extern int suchpersonalnummer;
extern int updategefunden;
extern QString scankontext;
// Connection of the shared database for the reports' signature dataset (set by the data
// module at connect); when empty or closed, the database of slot 1's table model is used.
extern QString berichtsverbindung;

// 1 = Sunday ... 7 = Saturday; index 0 is unused.
extern std::array<QString, 8> wochentagnamen;
