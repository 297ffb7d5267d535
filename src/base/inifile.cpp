/*
 * Reads and rewrites an INI file as a list of sections. Each section is an ordered list of key
 * entries and raw lines, and raw lines are kept as read. Every read method calls load, which
 * parses the whole file afresh and matches section and key names without regard to case. Every
 * write method passes a lambda to modify. modify takes a lock file, loads the file, lets the
 * lambda edit the section list, writes everything as UTF-8 with CRLF line ends and replaces the
 * file through QSaveFile. No parsed content is kept between calls, so each call sees what other
 * processes wrote before it.
 */
#include "base/inifile.h"

#include "base/cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

IniFile::IniFile(const QString &fileName) : m_fileName(fileName) {}

// A file that cannot be opened, including one that does not exist, gives empty content, so readers
// fall back to their defaults and modify starts from nothing.
IniFile::Content IniFile::load() const {
    Content c;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    const QString text = Cp1252::decodeUtf8OrCp1252(f.readAll());
    Section *current = nullptr;
    // Splitting on LF and then chopping a trailing CR accepts both LF and CRLF files.
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView raw : lines) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        QStringView line = raw.trimmed();
        if (line.isEmpty())
            continue; // blank lines are written anew between sections
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            // end is -1 when no closing bracket follows, and then the rest of the line is the
            // name, so "[Main" and "[ Main ]x" both name section Main.
            const QString name = (end > 0 ? line.mid(1, end - 1) : line.mid(1)).trimmed().toString();
            // A header that repeats an earlier section's name, in any case, continues that
            // section: its entries join the first one and the name keeps its first spelling.
            current = nullptr;
            for (auto &s : c.sections)
                if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                    current = &s;
            if (!current) {
                c.sections.append(Section{name, {}});
                // current is reset at each header before anything is appended to c.sections, so it
                // never points into storage that a later append has moved.
                current = &c.sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // A line starting with ';' is a comment even when it holds '='. raw is stored untrimmed,
        // so indentation survives a rewrite.
        if (!current || line.startsWith(u';') || eq < 0) {
            // Comments and lines that are no key stay where they are.
            if (current)
                current->entries.append(Entry{{}, {}, raw.toString()});
            else
                c.head.append(raw.toString());
            continue;
        }
        // Key and value are trimmed, so " Port = 80 " gives key Port and value 80.
        const QString key = line.left(eq).trimmed().toString();
        const QString value = line.mid(eq + 1).trimmed().toString();
        // A later duplicate key in the same section is dropped, so the next rewrite by modify
        // removes it from the file.
        bool found = false;
        for (auto &e : current->entries)
            if (!e.isRaw() && e.key.compare(key, Qt::CaseInsensitive) == 0) {
                found = true; // Windows keeps the first occurrence
                break;
            }
        if (!found)
            current->entries.append(Entry{key, value, QString()});
    }
    return c;
}

bool IniFile::validSection(const QString &section) {
    return !section.contains(u'\n') && !section.contains(u'\r') && !section.contains(u']');
}

bool IniFile::validKey(const QString &key) {
    return !key.contains(u'\n') && !key.contains(u'\r') && !key.contains(u'=');
}

template <typename Fn> bool IniFile::modify(Fn fn) {
    const QFileInfo fi(m_fileName);
    // Creates the folder so that the lock file and the save file can be made for a file in a
    // directory that does not exist yet.
    QDir().mkpath(fi.absolutePath());
    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    // A lock older than 10 seconds counts as abandoned and is taken over. After 5 seconds of
    // waiting the write gives up and returns false, leaving the file untouched.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        return false;
    // Loading under the lock turns load, edit and save into one step, so two writers cannot
    // overwrite each other's changes.
    Content c = load();
    fn(c.sections);
    QByteArray out;
    for (const QString &line : std::as_const(c.head))
        out += line.toUtf8() + "\r\n";
    for (const auto &s : c.sections) {
        out += '[' + s.name.toUtf8() + "]\r\n";
        for (const auto &e : s.entries)
            out += (e.isRaw() ? e.raw.toUtf8() : e.key.toUtf8() + '=' + e.value.toUtf8()) + "\r\n";
        // One blank line follows each section. load skips blank lines, so repeated rewrites do not
        // add more of them.
        out += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile sf(m_fileName);
    if (!sf.open(QIODevice::WriteOnly))
        return false;
    sf.write(out);
    return sf.commit();
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const {
    for (const auto &s : load().sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            for (const auto &e : s.entries)
                if (!e.isRaw() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                    return e.value;
    return def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const {
    const QString v = readString(section, key).trimmed();
    bool ok = false;
    int n = v.toInt(&ok);
    // A '$' prefix marks hex: "$1F" gives 31. A value that is neither decimal nor hex returns def,
    // and so does a missing key, since readString then gives empty text.
    if (!ok && v.startsWith(QLatin1String("$")))
        n = v.mid(1).toInt(&ok, 16);
    return ok ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const {
    const QString v = readString(section, key).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Any integer counts: "2" and "-1" are true and "0" is false. Empty or other text gives def.
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n != 0 : def;
}

bool IniFile::sectionExists(const QString &section) const {
    for (const auto &s : load().sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IniFile::valueExists(const QString &section, const QString &key) const {
    for (const auto &s : load().sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            for (const auto &e : s.entries)
                if (!e.isRaw() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                    return true;
    return false;
}

QStringList IniFile::readSection(const QString &section) const {
    QStringList keys;
    // Keys come in file order; raw lines are left out by readSectionValues.
    for (const auto &[k, v] : readSectionValues(section))
        keys << k;
    return keys;
}

QList<QPair<QString, QString>> IniFile::readSectionValues(const QString &section) const {
    QList<QPair<QString, QString>> out;
    for (const auto &s : load().sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            for (const auto &e : s.entries)
                if (!e.isRaw())
                    out.append({e.key, e.value});
    return out;
}

QStringList IniFile::readSections() const {
    QStringList names;
    for (const auto &s : load().sections)
        names << s.name;
    return names;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    if (!validSection(section) || !validKey(key))
        return false;
    // Names are trimmed as load trims them, so " Main " finds section Main. Line breaks in the
    // value become spaces, because they would split the value over two lines.
    const QString name = section.trimmed(), k = key.trimmed();
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    return modify([&](QList<Section> &sections) {
        for (auto &s : sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
                for (auto &e : s.entries)
                    if (!e.isRaw() && e.key.compare(k, Qt::CaseInsensitive) == 0) {
                        e.value = clean;
                        return;
                    }
                s.entries.append(Entry{k, clean, QString()});
                return;
            }
        sections.append(Section{name, {Entry{k, clean, QString()}}});
    });
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value) {
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value) {
    // "1" and "0" read back through readBool as numbers.
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key) {
    return modify([&](QList<Section> &sections) {
        for (auto &s : sections)
            if (s.name.compare(section, Qt::CaseInsensitive) == 0)
                s.entries.removeIf([&](const Entry &e) {
                    // Raw lines are never removed. A missing section or key still rewrites the
                    // file, and the result is true whenever the save succeeds.
                    return !e.isRaw() && e.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0;
                });
    });
}

bool IniFile::eraseSection(const QString &section) {
    return modify([&](QList<Section> &sections) {
        // The section's comments and raw lines go with it.
        sections.removeIf([&](const Section &s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
    });
}

bool IniFile::replaceSection(const QString &section, const QList<QPair<QString, QString>> &values) {
    if (!validSection(section))
        return false;
    // Every key is checked before the file is touched, so one invalid key returns false with
    // nothing written.
    Section fresh{section.trimmed(), {}};
    for (const auto &[key, value] : values) {
        if (!validKey(key))
            return false;
        QString clean = value;
        clean.replace(u'\r', u' ').replace(u'\n', u' ');
        fresh.entries.append(Entry{key.trimmed(), clean, QString()});
    }
    return modify([&](QList<Section> &sections) {
        for (auto &s : sections)
            if (s.name.compare(fresh.name, Qt::CaseInsensitive) == 0) {
                // The section's comments stay with it.
                QList<Entry> kept;
                for (const Entry &e : std::as_const(s.entries))
                    if (e.isRaw())
                        kept.append(e);
                // Raw lines move to the front of the section, so a comment that sat between two
                // keys ends up above all the new entries.
                s.entries = kept + fresh.entries;
                return;
            }
        sections.append(fresh);
    });
}
