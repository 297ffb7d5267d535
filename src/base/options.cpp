/*
 * Maps each setting to a Key record that holds its section, key name and default, and reads or
 * writes it through read and write helpers overloaded on the key's type. A section or name left
 * empty in a Key is filled per call with a report's name, so one record serves every report. The
 * helpers check the optional IniFile: with none, reads return the Key's default and writes return
 * false. Each accessor goes to the file on every call, except the four Aktualisierung flags, which
 * the constructor reads once and the setters update in memory before writing.
 */
#include "base/options.h"

namespace {
// Plain C strings keep the keys constexpr. They become QString at each use: fromLatin1 for section
// and key names, fromUtf8 for text defaults.
template <typename T> struct Key {
    const char *section; // empty: the section is the report's name
    const char *name;
    T def;
};
using Text = const char *;

// Every key of Aktualisierung.INI with its section and default.
constexpr Key<bool> kDrucker1{"Aktualisierung", "Drucker1", true};
constexpr Key<bool> kDrucker2{"Aktualisierung", "Drucker2", true};
constexpr Key<bool> kPersonGruss{"Aktualisierung", "PersonGruss", true};
constexpr Key<bool> kDatensicherung{"Aktualisierung", "Datensicherung", true};
constexpr Key<Text> kAktualisierungsintervall{"Aktualisierung", "Aktualisierungsintervall", "10"};
constexpr Key<Text> kProxyServer{"PS", "Server", ""};
constexpr Key<Text> kProxyUser{"PS", "User", ""};
constexpr Key<Text> kProxyPasswortAlt{"PS", "PPP", ""};
constexpr Key<Text> kDatensicherungspfad{"Pfade", "Datensicherungspfad", ""}; // default: the data root
constexpr Key<Text> kLetzterBenutzer{"start", "LU", ""};
constexpr Key<Text> kBasisadresse{"Web", "Basisadresse", ""};
constexpr Key<bool> kDokuvn{"dokuvorlagenname", "dokuvn", false};
constexpr Key<bool> kPdfEmbeddedFonts{"PDF", "EmbeddedFonts", false};
constexpr Key<bool> kPdfPrintOptimized{"PDF", "PrintOptimized", true};
constexpr Key<bool> kPdfBackground{"PDF", "Background", false};
constexpr Key<bool> kPdfCompressed{"PDF", "Compressed", true};
constexpr Key<int> kKopien{"KOPIEN", "", 1}; // key: the report's name
constexpr Key<int> kAnzahlOriginale{"", "AnzahlOriginale", 1};
constexpr Key<int> kAnzahlKopien{"", "AnzahlKopien", 0};
constexpr Key<Text> kDruckerOriginale{"", "DruckerOriginale", ""};
constexpr Key<Text> kDruckerKopien{"", "DruckerKopien", ""};
constexpr Key<Text> kTextOriginale{"", "TextOriginale", ""};
constexpr Key<Text> kTextKopien{"", "TextKopien", "Kopie"};
constexpr Key<Text> kZeiterfassungVon{"Zeiterfassung", "Datumvon", ""};
constexpr Key<Text> kZeiterfassungBis{"Zeiterfassung", "Datumbis", ""};
constexpr Key<bool> kZeiterfassungAlle{"Zeiterfassung", "ALLE", true};

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// An empty argument selects the Key's own value. For a Key whose field is empty, the caller must
// supply it.
template <typename T> QString sectionOf(const Key<T> &k, const QString &section) {
    return section.isEmpty() ? QString::fromLatin1(k.section) : section;
}
template <typename T> QString nameOf(const Key<T> &k, const QString &name) {
    return name.isEmpty() ? QString::fromLatin1(k.name) : name;
}

QString read(const std::optional<IniFile> &ini, const Key<Text> &k, const QString &section = {},
             const QString &name = {}) {
    // The default is passed to readString, so a missing key gives the Key's default, while a key
    // present with an empty value gives empty text.
    const QString def = QString::fromUtf8(k.def);
    return ini ? ini->readString(sectionOf(k, section), nameOf(k, name), def) : def;
}
// Bool keys always use the Key's own name; only the section can be replaced.
bool read(const std::optional<IniFile> &ini, const Key<bool> &k, const QString &section = {}) {
    return ini ? ini->readBool(sectionOf(k, section), QString::fromLatin1(k.name), k.def) : k.def;
}
int read(const std::optional<IniFile> &ini, const Key<int> &k, const QString &section = {},
         const QString &name = {}) {
    return ini ? ini->readInteger(sectionOf(k, section), nameOf(k, name), k.def) : k.def;
}

bool write(std::optional<IniFile> &ini, const Key<Text> &k, const QString &value, const QString &section = {}) {
    // && short-circuits: with no file, nothing is written and the result is false.
    return ini && ini->writeString(sectionOf(k, section), QString::fromLatin1(k.name), value);
}
bool write(std::optional<IniFile> &ini, const Key<bool> &k, bool value, const QString &section = {}) {
    return ini && ini->writeBool(sectionOf(k, section), QString::fromLatin1(k.name), value);
}
bool write(std::optional<IniFile> &ini, const Key<int> &k, int value, const QString &section = {},
           const QString &name = {}) {
    return ini && ini->writeInteger(sectionOf(k, section), nameOf(k, name), value);
}
} // namespace

// The file is attached even if it does not exist. Reads then give the defaults, so all four flags
// start true, while the default constructor leaves them false.
Options::Options(const QString &fileName) : m_ini(std::in_place, fileName) {
    m_drucker1 = read(m_ini, kDrucker1);
    m_drucker2 = read(m_ini, kDrucker2);
    m_personGruss = read(m_ini, kPersonGruss);
    m_datensicherung = read(m_ini, kDatensicherung);
}

bool Options::setDrucker1(bool on) {
    // The flag changes even when the write fails, so the run uses the new value while the file
    // keeps the old one.
    m_drucker1 = on;
    return write(m_ini, kDrucker1, on);
}
bool Options::setDrucker2(bool on) {
    m_drucker2 = on;
    return write(m_ini, kDrucker2, on);
}
bool Options::setPersonGruss(bool on) {
    m_personGruss = on;
    return write(m_ini, kPersonGruss, on);
}
bool Options::setDatensicherung(bool on) {
    m_datensicherung = on;
    return write(m_ini, kDatensicherung, on);
}

QString Options::aktualisierungsintervall() const { return read(m_ini, kAktualisierungsintervall); }
bool Options::setAktualisierungsintervall(const QString &minutes) {
    return write(m_ini, kAktualisierungsintervall, minutes);
}

QString Options::proxyServer() const { return read(m_ini, kProxyServer); }
QString Options::proxyUser() const { return read(m_ini, kProxyUser); }
bool Options::setProxyServer(const QString &server) { return write(m_ini, kProxyServer, server); }
bool Options::setProxyUser(const QString &user) { return write(m_ini, kProxyUser, user); }

std::optional<QString> Options::alterProxyPasswort() const {
    // valueExists tells a missing key from one stored with an empty value; read alone returns
    // empty text for both.
    const QString s = QString::fromLatin1(kProxyPasswortAlt.section), k = QString::fromLatin1(kProxyPasswortAlt.name);
    if (!m_ini || !m_ini->valueExists(s, k))
        return std::nullopt;
    return read(m_ini, kProxyPasswortAlt);
}
bool Options::dropAlterProxyPasswort() {
    // Returns true whenever the rewrite succeeds, even when the key was already gone.
    return m_ini && m_ini->deleteKey(QString::fromLatin1(kProxyPasswortAlt.section),
                                     QString::fromLatin1(kProxyPasswortAlt.name));
}

QString Options::datensicherungspfad(const QString &def) const {
    const QString s = QString::fromLatin1(kDatensicherungspfad.section);
    // The caller's default replaces the Key's empty one.
    return m_ini ? m_ini->readString(s, QString::fromLatin1(kDatensicherungspfad.name), def) : def;
}

QString Options::letzterBenutzer() const { return read(m_ini, kLetzterBenutzer); }
bool Options::setLetzterBenutzer(const QString &loginName) { return write(m_ini, kLetzterBenutzer, loginName); }

QString Options::basisadresse() const { return read(m_ini, kBasisadresse); }
bool Options::setBasisadresse(const QString &url) { return write(m_ini, kBasisadresse, url); }

bool Options::dokuvn() const { return read(m_ini, kDokuvn); }
bool Options::setDokuvn(bool on) { return write(m_ini, kDokuvn, on); }

Options::Pdf Options::pdf() const {
    // Four separate loads of the file, one per key. The braced list fills Pdf's members in
    // declaration order.
    return {read(m_ini, kPdfEmbeddedFonts), read(m_ini, kPdfPrintOptimized), read(m_ini, kPdfBackground),
            read(m_ini, kPdfCompressed)};
}
bool Options::setPdf(const Pdf &p) {
    // Each write is its own locked rewrite. && stops at the first failure, so the keys before it
    // stay written and the rest keep their old values.
    return write(m_ini, kPdfEmbeddedFonts, p.embeddedFonts) && write(m_ini, kPdfPrintOptimized, p.printOptimized) &&
           write(m_ini, kPdfBackground, p.background) && write(m_ini, kPdfCompressed, p.compressed);
}

// Section KOPIEN, key named after the report: kopien("X") reads X= from [KOPIEN] and gives 1 when
// it is absent.
int Options::kopien(const QString &bericht) const { return read(m_ini, kKopien, {}, bericht); }
bool Options::setKopien(const QString &bericht, int copies) {
    // An empty report name is refused, because nameOf would fall back to the Key's empty name.
    return !bericht.isEmpty() && write(m_ini, kKopien, copies, {}, bericht);
}

Options::Druckkopien Options::druckkopien(const QString &bericht) const {
    Druckkopien d;
    // Here the section is the report's name and the key comes from the Key; the file is loaded six
    // times.
    d.anzahlOriginale = read(m_ini, kAnzahlOriginale, bericht);
    d.anzahlKopien = read(m_ini, kAnzahlKopien, bericht);
    d.druckerOriginale = read(m_ini, kDruckerOriginale, bericht);
    d.druckerKopien = read(m_ini, kDruckerKopien, bericht);
    d.textOriginale = read(m_ini, kTextOriginale, bericht);
    d.textKopien = read(m_ini, kTextKopien, bericht);
    return d;
}
bool Options::setDruckkopien(const QString &bericht, const Druckkopien &d) {
    if (bericht.isEmpty())
        return false;
    return write(m_ini, kAnzahlOriginale, d.anzahlOriginale, bericht) &&
           write(m_ini, kAnzahlKopien, d.anzahlKopien, bericht) &&
           write(m_ini, kDruckerOriginale, d.druckerOriginale, bericht) &&
           write(m_ini, kDruckerKopien, d.druckerKopien, bericht) &&
           write(m_ini, kTextOriginale, d.textOriginale, bericht) && write(m_ini, kTextKopien, d.textKopien, bericht);
}

Options::Zeiterfassung Options::zeiterfassung() const {
    // fromString with dd.MM.yyyy gives an invalid QDate for empty or malformed text.
    return {QDate::fromString(read(m_ini, kZeiterfassungVon), kDateFormat),
            QDate::fromString(read(m_ini, kZeiterfassungBis), kDateFormat), read(m_ini, kZeiterfassungAlle)};
}
bool Options::setZeiterfassung(const Zeiterfassung &z) {
    // An invalid QDate formats as empty text, so an unset date is written as an empty value and
    // reads back invalid.
    return write(m_ini, kZeiterfassungVon, z.datumVon.toString(kDateFormat)) &&
           write(m_ini, kZeiterfassungBis, z.datumBis.toString(kDateFormat)) &&
           write(m_ini, kZeiterfassungAlle, z.alle);
}
