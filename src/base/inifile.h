#pragma once
// Settings file with Windows INI semantics: sections and keys without case, every read
// and write goes to the file, a write locks the file and replaces it atomically.
// Read as UTF-8, falling back to Windows-1252 for older files; written as UTF-8. Keys and
// values are trimmed as Windows does; comments and foreign lines survive a write.
#include <QString>
#include <QStringList>

class IniFile {
public:
    explicit IniFile(const QString &fileName);
    const QString &fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    // Like Delphi's ReadBool: a number, non-zero is true; "true"/"false" are taken too.
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSection(const QString &section) const;           // key names
    QList<QPair<QString, QString>> readSectionValues(const QString &section) const;
    QStringList readSections() const;

    // Each write returns false when the file could not be written.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);
    // Replaces a whole section in one write (keeps its place in the file).
    bool replaceSection(const QString &section, const QList<QPair<QString, QString>> &values);

    // Names a write takes: no line break and no "]" in a section, no line break and no
    // "=" in a key (either would make another section or key of the file).
    static bool validSection(const QString &section);
    static bool validKey(const QString &key);

private:
    struct Entry {
        QString key;
        QString value;
        QString raw; // a comment or foreign line, kept as it stands (key empty)
        bool isRaw() const { return !raw.isNull(); }
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    struct Content {
        QStringList head; // lines before the first section
        QList<Section> sections;
    };
    Content load() const;
    template <typename Fn> bool modify(Fn fn);
    QString m_fileName;
};
