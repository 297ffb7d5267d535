// libgcab first: GLib headers use names that Qt defines as macros.
#include <libgcab.h>

#include "platform/cabfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {
struct GErrorText {
    GError *err = nullptr;
    ~GErrorText() {
        if (err)
            g_error_free(err);
    }
    QString text() const {
        return err ? QString::fromUtf8(err->message) : QStringLiteral("unbekannter Fehler");
    }
};

template <typename T> struct GRef {
    T *p = nullptr;
    explicit GRef(T *ptr) : p(ptr) {}
    ~GRef() {
        if (p)
            g_object_unref(p);
    }
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
};

bool load(GCabCabinet *cab, const QString &cabPath, QString *error) {
    GRef<GFile> file(g_file_new_for_path(QFile::encodeName(cabPath).constData()));
    GErrorText e;
    GRef<GFileInputStream> in(g_file_read(file.p, nullptr, &e.err));
    if (!in.p) {
        *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(cabPath, e.text());
        return false;
    }
    if (!gcab_cabinet_load(cab, G_INPUT_STREAM(in.p), nullptr, &e.err)) {
        *error = QStringLiteral("%1 ist keine gültige CAB-Datei: %2").arg(cabPath, e.text());
        return false;
    }
    return true;
}

bool plainName(const QString &name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(u':');
}

struct ExtractChoice {
    QByteArray wanted;
    qint64 maxBytes = 0;
    int matches = 0;
    qint64 tooLarge = -1; // the size of a matching member over the cap
};

gboolean chooseMember(GCabFile *file, gpointer data) {
    auto *choice = static_cast<ExtractChoice *>(data);
    const QString name = QString::fromUtf8(gcab_file_get_name(file));
    if (choice->matches == 0 && plainName(name) &&
        name.compare(QString::fromUtf8(choice->wanted), Qt::CaseInsensitive) == 0) {
        // The size the cabinet declares is what gets written: a small package must not
        // fill the disk.
        const qint64 size = qint64(gcab_file_get_size(file));
        if (size > choice->maxBytes) {
            choice->tooLarge = size;
            return FALSE;
        }
        ++choice->matches;
        gcab_file_set_extract_name(file, choice->wanted.constData());
        return TRUE;
    }
    return FALSE;
}
void reportProgress(goffset current, goffset total, gpointer data) {
    if (data)
        (*static_cast<const Cab::Progress *>(data))(current, total);
}
} // namespace

bool Cab::create(const QString &cabPath, const QList<QPair<QString, QString>> &members, QString *error,
                 const Progress &progress) {
    qint64 total = 0;
    for (const auto &m : members)
        total += QFileInfo(m.second).size();
    if (progress)
        progress(0, total);
    GRef<GCabCabinet> cab(gcab_cabinet_new());
    GCabFolder *folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    GErrorText e;
    for (const auto &m : members) {
        if (!QFileInfo(m.second).isFile()) {
            g_object_unref(folder);
            *error = QStringLiteral("Die Datei %1 wurde nicht gefunden.").arg(m.second);
            return false;
        }
        GRef<GFile> src(g_file_new_for_path(QFile::encodeName(m.second).constData()));
        GRef<GCabFile> cf(gcab_file_new_with_file(m.first.toUtf8().constData(), src.p));
        if (!gcab_folder_add_file(folder, cf.p, FALSE, nullptr, &e.err)) {
            g_object_unref(folder);
            *error = e.text();
            return false;
        }
    }
    const bool added = gcab_cabinet_add_folder(cab.p, folder, &e.err);
    g_object_unref(folder);
    if (!added) {
        *error = e.text();
        return false;
    }
    const QString tmp = cabPath + QStringLiteral(".tmp");
    QFile::remove(tmp);
    {
        GRef<GFile> out(g_file_new_for_path(QFile::encodeName(tmp).constData()));
        GRef<GFileOutputStream> os(
            g_file_replace(out.p, nullptr, FALSE, G_FILE_CREATE_PRIVATE, nullptr, &e.err));
        if (!os.p) {
            *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(cabPath, e.text());
            return false;
        }
        const bool ok =
            gcab_cabinet_write(cab.p, G_OUTPUT_STREAM(os.p), nullptr, &reportProgress,
                               progress ? const_cast<Progress *>(&progress) : nullptr, nullptr, &e.err) &&
            g_output_stream_close(G_OUTPUT_STREAM(os.p), nullptr, &e.err);
        if (!ok) {
            *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(cabPath, e.text());
            QFile::remove(tmp);
            return false;
        }
    }
    // replaces the old file in one step: it stays until the new one is complete
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(cabPath).constData()) != 0) {
        *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(cabPath);
        QFile::remove(tmp);
        return false;
    }
    if (progress)
        progress(total, total);
    return true;
}

QStringList Cab::members(const QString &cabPath, QString *error) {
    QStringList names;
    GRef<GCabCabinet> cab(gcab_cabinet_new());
    if (!load(cab.p, cabPath, error))
        return names;
    GPtrArray *folders = gcab_cabinet_get_folders(cab.p);
    for (guint i = 0; folders && i < folders->len; ++i) {
        GSList *files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
        for (GSList *f = files; f; f = f->next)
            names << QString::fromUtf8(gcab_file_get_name(GCAB_FILE(f->data)));
        g_slist_free(files);
    }
    return names;
}

bool Cab::extractMember(const QString &cabPath, const QString &memberName, const QString &destPath,
                        QString *error, qint64 maxBytes) {
    if (!plainName(memberName)) {
        *error = QStringLiteral("Ungültiger Dateiname %1.").arg(memberName);
        return false;
    }
    GRef<GCabCabinet> cab(gcab_cabinet_new());
    if (!load(cab.p, cabPath, error))
        return false;
    // Into a fresh folder of its own, then moved to its place.
    QTemporaryDir dir(QFileInfo(destPath).absolutePath() + QStringLiteral("/cabXXXXXX"));
    if (!dir.isValid()) {
        *error =
            QStringLiteral("Der Ordner %1 ist nicht beschreibbar.").arg(QFileInfo(destPath).absolutePath());
        return false;
    }
    ExtractChoice choice{memberName.toUtf8(), maxBytes};
    GRef<GFile> target(g_file_new_for_path(QFile::encodeName(dir.path()).constData()));
    GErrorText e;
    if (!gcab_cabinet_extract_simple(cab.p, target.p, chooseMember, &choice, nullptr, &e.err)) {
        *error = QStringLiteral("Die CAB-Datei %1 kann nicht entpackt werden: %2").arg(cabPath, e.text());
        return false;
    }
    const QString out = dir.path() + u'/' + memberName;
    if (choice.tooLarge >= 0) {
        constexpr qint64 mb = 1024 * 1024;
        *error = QStringLiteral(
                     "Die Datei %2 in der CAB-Datei %1 ist mit %3 MB größer als erlaubt (höchstens %4 MB); "
                     "sie wurde nicht entpackt.")
                     .arg(QFileInfo(cabPath).fileName(), memberName)
                     .arg((choice.tooLarge + mb - 1) / mb)
                     .arg(maxBytes / mb);
        return false;
    }
    if (choice.matches == 0 || !QFileInfo(out).isFile()) {
        *error = QStringLiteral("Die CAB-Datei %1 enthält die Datei %2 nicht.")
                     .arg(QFileInfo(cabPath).fileName(), memberName);
        return false;
    }
    QFile::remove(destPath);
    if (!QFile::rename(out, destPath)) {
        *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(destPath);
        return false;
    }
    return true;
}
