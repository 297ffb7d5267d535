// libgcab first: GLib headers use names that Qt defines as macros.
#include <libgcab.h>

#include "platform/cabfile.h"

#include "base/gf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {
// Owns the GError that a libgcab or GIO call fills through &err and frees it when the holder goes
// out of scope. One holder is passed to several calls in turn, and each call sets it only on
// failure.
struct GErrorText {
    GError *err = nullptr;
    ~GErrorText() {
        if (err)
            g_error_free(err);
    }
    // In German: GLib and libgcab speak English ("Expected 1564 bytes, got 743"); their
    // words go to the daily log for the administrator.
    QString text() const {
        if (!err)
            return QStringLiteral("unbekannter Fehler");
        TGF::writelogentry(QStringLiteral("CAB-Datei: ") + QString::fromUtf8(err->message));
        // Library errors map to two phrases: an unsupported format, or otherwise a damaged file.
        if (err->domain == GCAB_ERROR)
            return err->code == GCAB_ERROR_NOT_SUPPORTED ? QStringLiteral("das Format wird nicht unterstützt")
                                                         : QStringLiteral("die Datei ist unvollständig oder beschädigt");
        if (err->domain == G_IO_ERROR) {
            switch (err->code) {
            case G_IO_ERROR_NOT_FOUND:
                return QStringLiteral("die Datei ist nicht vorhanden");
            case G_IO_ERROR_PERMISSION_DENIED:
                return QStringLiteral("keine Berechtigung");
            case G_IO_ERROR_NO_SPACE:
                return QStringLiteral("kein Platz mehr auf dem Datenträger");
            case G_IO_ERROR_PARTIAL_INPUT:
                return QStringLiteral("die Datei ist unvollständig oder beschädigt");
            default:
                break;
            }
        }
        // Every other domain or code falls back to a pointer to the log, where the English message
        // was just written.
        return QStringLiteral("Fehler beim Lesen oder Schreiben (siehe Protokolldatei)");
    }
};

// Holds one GObject reference and drops it on scope exit, so early returns need no cleanup.
// Copying is deleted, so the reference is dropped exactly once. The folder in create is released
// by hand instead.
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

// Opens cabPath as a GIO stream and lets libgcab read the cabinet's structure into cab. On
// failure, *error tells whether the file could not be opened or is not a cabinet. The stream is
// released on return.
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

// A name counts as plain only when it could not leave the extraction folder: it is not empty, has
// no separator of either kind, is not "." or "..", and has no drive colon. Both the requested name
// and each stored name are checked, so "sub/Data.txt" never matches "Data.txt".
bool plainName(const QString &name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(u':');
}

// Shared between extractMember and the per-member callback: wanted and maxBytes go in, and matches
// and tooLarge come out.
struct ExtractChoice {
    QByteArray wanted;
    qint64 maxBytes = 0;
    int matches = 0;
    qint64 tooLarge = -1; // the size of a matching member over the cap
};

// Called by libgcab for each member; TRUE extracts the member and FALSE skips it. Only the first
// plain member whose name equals wanted, ignoring case, is taken, so a later member of the same
// name is never written over it.
gboolean chooseMember(GCabFile *file, gpointer data) {
    auto *choice = static_cast<ExtractChoice *>(data);
    const QString name = QString::fromUtf8(gcab_file_get_name(file));
    if (choice->matches == 0 && plainName(name) &&
        name.compare(QString::fromUtf8(choice->wanted), Qt::CaseInsensitive) == 0) {
        // The size the cabinet declares is what gets written: a small package must not
        // fill the disk.
        const qint64 size = qint64(gcab_file_get_size(file));
        // The declared size is recorded and the member is skipped, so extractMember reports the
        // size instead of "not found".
        if (size > choice->maxBytes) {
            choice->tooLarge = size;
            return FALSE;
        }
        ++choice->matches;
        // The member is written under the requested spelling, so extractMember finds it at
        // dir/memberName even when the cabinet stores "DATA.TXT" for "data.txt".
        gcab_file_set_extract_name(file, choice->wanted.constData());
        return TRUE;
    }
    return FALSE;
}
} // namespace

// Asks Linux procfs. Each descriptor link under /proc/self/fd is compared with the canonical path,
// and for the first that points at the file, the "pos:" line of its fdinfo is read; "pos:\t4096"
// gives 4096. A file that does not exist has an empty canonical path and gives -1.
qint64 Cab::readPosition(const QString &path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return -1;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &fd : fds) {
        if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) != target)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QByteArray first = info.readLine(64);
        if (first.startsWith("pos:"))
            return first.mid(4).trimmed().toLongLong();
    }
    return -1;
}

bool Cab::create(const QString &cabPath, const QList<QPair<QString, QString>> &members, QString *error,
                 const Progress &progress) {
    // Sizes are taken from the file system before writing. A missing source adds 0 here and is
    // reported in the loop below.
    qint64 total = 0;
    for (const auto &m : members)
        total += QFileInfo(m.second).size();
    if (progress)
        progress(0, total);
    GRef<GCabCabinet> cab(gcab_cabinet_new());
    // All members go into one MSZIP folder.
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
    // Written next to cabPath, so the rename below stays within one folder. A leftover from an
    // earlier run is removed first.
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
        // libgcab calls no progress callback while it writes. It runs on a thread of its
        // own while this one tells how far it has read the members.
        std::mutex m;
        std::condition_variable cv;
        bool finished = false, ok = false;
        // The writer records its result under the mutex and notifies. e is touched only by this
        // thread until join, so e.err is read afterwards.
        std::thread writer([&] {
            const bool written = gcab_cabinet_write(cab.p, G_OUTPUT_STREAM(os.p), nullptr, nullptr, nullptr,
                                                    nullptr, &e.err) &&
                                 g_output_stream_close(G_OUTPUT_STREAM(os.p), nullptr, &e.err);
            const std::lock_guard<std::mutex> lock(m);
            ok = written;
            finished = true;
            cv.notify_one();
        });
        qint64 shown = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m);
                // Waits at most 100 ms per round, so progress is polled about ten times a second
                // until finished is set.
                if (cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; }))
                    break;
            }
            if (!progress)
                continue;
            // The members are read one after the other: those before the open one are done.
            qint64 done = 0, before = 0;
            // Each member adds its size to before after it is examined, so an open member's
            // position is offset by the sizes of those ahead of it. With members of 100 and 200
            // bytes and the second open at 50, done is 100 + 50 = 150. If no member is open, done
            // stays 0 and nothing is shown.
            for (const auto &mem : members) {
                const qint64 at = readPosition(mem.second);
                if (at >= 0)
                    done = before + at;
                before += QFileInfo(mem.second).size();
            }
            if (done > shown) {
                // Reported only when the value grows and never above total, so the bar neither
                // goes back nor passes the end.
                shown = std::min(done, total);
                progress(shown, total);
            }
        }
        // Joined before the captured locals cab, os and e go out of scope.
        writer.join();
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
    // folders may be null. Names come from every folder in order, as stored, including any folder
    // parts.
    for (guint i = 0; folders && i < folders->len; ++i) {
        GSList *files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
        for (GSList *f = files; f; f = f->next)
            names << QString::fromUtf8(gcab_file_get_name(GCAB_FILE(f->data)));
        // Only the list itself is freed here.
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
    // The call succeeds even when no member was chosen; the outcome is read from choice
    // afterwards.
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
    // Both are checked: a member chosen by the callback still has to exist on disk.
    if (choice.matches == 0 || !QFileInfo(out).isFile()) {
        *error = QStringLiteral("Die CAB-Datei %1 enthält die Datei %2 nicht.")
                     .arg(QFileInfo(cabPath).fileName(), memberName);
        return false;
    }
    // QFile::rename does not overwrite, so an existing destPath is removed first.
    QFile::remove(destPath);
    if (!QFile::rename(out, destPath)) {
        *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(destPath);
        return false;
    }
    return true;
}
