/*
 * Reads and edits OOXML zip packages: word-processing templates have their bookmarks listed or
 * filled with text, spreadsheet templates become workbooks, and whole packages are read into or
 * written from name/content pairs. Package lists the members on open and refuses any declared over
 * the member limit; load unpacks the requested parts into its public `parts`, and write emits
 * those parts as they now stand while copying every other member still compressed. mainPart finds
 * the main part in [Content_Types].xml and rewrites a template type to its document type there.
 * WordPackage parses the main part and collects its bookmark elements for editing. Every output
 * goes through writeZip's temporary file and rename.
 */
#include "platform/ooxml.h"

#include "base/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <pugixml.hpp>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace Ooxml {
namespace {

using Parts = QList<QPair<QString, QByteArray>>;

// Content types of the main part in [Content_Types].xml; each template type is paired with the
// document type it is rewritten to.
const char *const kWordTemplateType = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
const char *const kWordDocumentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char *const kExcelTemplateType = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
const char *const kExcelSheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// Message naming the file in native separators, used whenever the zip or one of its parts cannot
// be opened, read or parsed.
QString notReadable(const QString &file) {
    return QStringLiteral("Die Datei %1 ist kein lesbares Office-Dokument.").arg(QDir::toNativeSeparators(file));
}

// Limits on what a member declares it unpacks to: the parts that are read and edited,
// and any member at all. A package can pack gigabytes into a few megabytes.
constexpr qint64 kDocumentPartLimit = 50LL * 1024 * 1024;
// Declared sizes are checked against kMemberLimit on open; load also counts the bytes actually
// unpacked, so a member whose declared size is too small is still stopped at its limit.
constexpr qint64 kMemberLimit = 200LL * 1024 * 1024;

// The limit is shown in whole megabytes: kDocumentPartLimit gives 50, kMemberLimit 200.
QString tooLarge(const QString &file, const QString &member, qint64 limit) {
    return QStringLiteral("Die Datei %1 ist kein brauchbares Office-Dokument: ihr Bestandteil %2 wäre entpackt größer "
                          "als %3 MB.")
        .arg(QDir::toNativeSeparators(file), member)
        .arg(limit / (1024 * 1024));
}

// Returns a pointer into the list itself, so writing through it changes what Package::write or the
// caller later emits; null when no name matches without regard to case.
QByteArray *part(Parts &parts, const QString &name) {
    for (auto &p : parts)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return &p.second;
    return nullptr;
}

// Declarations and whitespace-only text nodes are kept, so a text run holding only spaces survives
// a parse and serialise round trip.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;

// The buffer is always read as UTF-8, whatever its declaration says; false on any parse error.
bool parse(pugi::xml_document &doc, const QByteArray &xml) {
    return bool(doc.load_buffer(xml.constData(), size_t(xml.size()), kParse, pugi::encoding_utf8));
}

// Saved raw, without indentation, so no whitespace is added around or inside text nodes.
QByteArray serialise(const pugi::xml_document &doc) {
    struct Writer : pugi::xml_writer {
        QByteArray out;
        void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), qsizetype(size)); }
    } w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

// The name of the main part from [Content_Types].xml (template types are turned into
// their document types on the way).
QString mainPart(Parts &parts, const char *templateType, const char *documentType) {
    QByteArray *types = part(parts, QStringLiteral("[Content_Types].xml"));
    if (!types)
        return {};
    pugi::xml_document doc;
    if (!parse(doc, *types))
        return {};
    // Every Override element is scanned; when several match, the PartName of the last one wins.
    QString name;
    bool changed = false;
    for (pugi::xml_node o : doc.document_element().children("Override")) {
        const QString type = QString::fromUtf8(o.attribute("ContentType").value());
        // A template type is rewritten in the parsed tree and then counts as a document match.
        if (type == QLatin1String(templateType)) {
            o.attribute("ContentType").set_value(documentType);
            changed = true;
        } else if (type != QLatin1String(documentType)) {
            continue;
        }
        name = QString::fromUtf8(o.attribute("PartName").value());
    }
    // Only a changed tree is serialised back, so an untouched [Content_Types].xml keeps its bytes
    // as read.
    if (changed)
        *types = serialise(doc);
    // PartName is an absolute path inside the package, e.g. "/word/document.xml"; zip member names
    // have no leading slash, so "word/document.xml" is returned.
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    return name;
}

// A package read from a file: its members listed and their declared sizes checked
// first; only the parts asked for are unpacked (each within its limit), the others are
// copied into the result as they are packed, without unpacking them.
class Package {
public:
    // m_zip is bound to the same path; nothing is read until open.
    explicit Package(const QString &file) : m_file(file), m_zip(file) {}

    // Must succeed before names, load or write are used. Fails on a path that is not a regular
    // file, an unreadable zip, any member declared larger than kMemberLimit, a zip error during
    // listing, or a package with no file members.
    bool open(QString *error) {
        if (!QFileInfo(m_file).isFile()) {
            *error = QStringLiteral("Datei nicht vorhanden / File not found");
            return false;
        }
        if (!m_zip.open(QuaZip::mdUnzip)) {
            *error = notReadable(m_file);
            return false;
        }
        for (bool more = m_zip.goToFirstFile(); more; more = m_zip.goToNextFile()) {
            QuaZipFileInfo64 info;
            if (!m_zip.getCurrentFileInfo(&info)) {
                *error = notReadable(m_file);
                return false;
            }
            // Directory entries end in '/' and are skipped, so they are neither loaded nor written
            // into the result.
            if (info.name.endsWith(u'/'))
                continue;
            if (qint64(info.uncompressedSize) > kMemberLimit) {
                *error = tooLarge(m_file, info.name, kMemberLimit);
                return false;
            }
            m_names << info.name;
        }
        // The zip error tells a listing that stopped on an error apart from one that reached the
        // last member.
        if (m_zip.getZipError() != UNZ_OK || m_names.isEmpty()) {
            *error = notReadable(m_file);
            return false;
        }
        return true;
    }

    const QStringList &names() const { return m_names; }

    // Unpacks a member (found without case) into `parts`; null when it is missing or
    // unreadable, or unpacks to more than `limit` whatever it declares.
    QByteArray *load(const QString &name, qint64 limit, QString *error) {
        // A part already unpacked is returned as it is, so a second load of the same name shares
        // one copy and earlier edits survive.
        if (QByteArray *have = part(parts, name))
            return have;
        // The lookup ignores case, but the part is stored under info.name, the member's spelling
        // in the zip.
        if (!m_zip.setCurrentFile(name, QuaZip::csInsensitive))
            return nullptr;
        QuaZipFileInfo64 info;
        m_zip.getCurrentFileInfo(&info);
        // The declared size is checked first, so an oversized part is refused before anything is
        // unpacked.
        if (qint64(info.uncompressedSize) > limit) {
            *error = tooLarge(m_file, info.name, limit);
            return nullptr;
        }
        QuaZipFile f(&m_zip);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = notReadable(m_file);
            return nullptr;
        }
        QByteArray data;
        data.reserve(qsizetype(info.uncompressedSize));
        char buf[65536];
        qint64 n;
        while ((n = f.read(buf, sizeof buf)) > 0) {
            // Checked before each append, so no more than `limit` bytes are ever held, whatever
            // size the member declared.
            if (data.size() + n > limit) {
                *error = tooLarge(m_file, info.name, limit);
                return nullptr;
            }
            data.append(buf, qsizetype(n));
        }
        f.close();
        // A negative read result or a zip error left after close makes the whole part unreadable.
        if (n < 0 || f.getZipError() != UNZ_OK) {
            *error = notReadable(m_file);
            return nullptr;
        }
        // Only a complete part is added to `parts`.
        parts.append({info.name, data});
        return &parts.last().second;
    }

    // Writes the package to `file` through a temporary name: the unpacked parts as they
    // are now, every other member copied packed.
    bool write(const QString &file, QString *error) {
        // Members are written in the order of m_names; one found in `parts` (without regard to
        // case) is packed anew, every other is copied raw.
        return writeZip(file, error, [this](QuaZip &out) {
            for (const QString &name : std::as_const(m_names)) {
                if (const QByteArray *data = part(parts, name)) {
                    if (!writeMember(out, name, *data))
                        return false;
                } else if (!copyPacked(out, name)) {
                    return false;
                }
            }
            return true;
        });
    }

    // Public so callers can read and replace unpacked contents; write emits an entry here only for
    // a name that is also in m_names.
    Parts parts;

private:
    // The last argument of open selects raw mode: the compressed bytes are read without inflating,
    // and the member's method and level are reported back.
    bool copyPacked(QuaZip &out, const QString &name) {
        if (!m_zip.setCurrentFile(name, QuaZip::csSensitive))
            return false;
        QuaZipFileInfo64 info;
        if (!m_zip.getCurrentFileInfo(&info))
            return false;
        QuaZipFile in(&m_zip);
        int method = 0, level = 0;
        if (!in.open(QIODevice::ReadOnly, &method, &level, true))
            return false;
        // The new entry takes its header fields from the source; the uncompressed size and CRC are
        // passed explicitly because a raw write does not compute them.
        QuaZipNewInfo target(info);
        target.uncompressedSize = info.uncompressedSize;
        QuaZipFile o(&out);
        if (!o.open(QIODevice::WriteOnly, target, nullptr, info.crc, method, level, true))
            return false;
        char buf[65536];
        qint64 n;
        while ((n = in.read(buf, sizeof buf)) > 0)
            if (o.write(buf, n) != n)
                return false;
        in.close();
        o.close();
        // n == 0 means the loop ended at the end of the data rather than on a read error.
        return n == 0 && o.getZipError() == ZIP_OK;
    }

    QString m_file;
    QuaZip m_zip;
    QStringList m_names;

public:
    // Writes one member packed with QuaZip's default method; false when open fails, fewer bytes
    // are written than given, or the zip reports an error on close.
    static bool writeMember(QuaZip &zip, const QString &name, const QByteArray &data) {
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || out.write(data) != data.size())
            return false;
        out.close();
        return out.getZipError() == ZIP_OK;
    }

    // A zip written under a temporary name and renamed into place; it has the mode of the
    // file storage, where documents are shared with the folder's group.
    static bool writeZip(const QString &file, QString *error, const std::function<bool(QuaZip &)> &fill) {
        // The temporary file sits beside the target, named as the target plus a fixed suffix; a
        // leftover from an earlier run is removed first.
        const QString temp = file + QStringLiteral(".velmotmp");
        QFile::remove(temp);
        const QString failed =
            QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(QDir::toNativeSeparators(file));
        if (!Paths::createStorageFile(temp)) {
            *error = failed;
            return false;
        }
        {
            // The inner block closes and destroys the QuaZip before the rename, so the zip is
            // completely written and no handle remains open on it.
            QuaZip zip(temp);
            if (!zip.open(QuaZip::mdCreate)) {
                QFile::remove(temp);
                *error = failed;
                return false;
            }
            // A false from fill or any zip error on close removes the temporary file and leaves
            // the target as it was.
            const bool ok = fill(zip);
            zip.close();
            if (!ok || zip.getZipError() != ZIP_OK) {
                QFile::remove(temp);
                *error = failed;
                return false;
            }
        }
        // rename() replaces an existing file in one step.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
            QFile::remove(temp);
            *error = failed;
            return false;
        }
        return true;
    }
};

// The name of the main part from [Content_Types].xml, read from the package (template
// types are turned into their document types on the way).
QString mainPart(Package &p, const char *templateType, const char *documentType, QString *error) {
    // Loads [Content_Types].xml into p.parts first, so a rewritten content type is stored in the
    // package and written out with it.
    if (!p.load(QStringLiteral("[Content_Types].xml"), kDocumentPartLimit, error))
        return {};
    return mainPart(p.parts, templateType, documentType);
}

// Prefixes local names with the root element's prefix: w("p") gives "w:p" when the root is
// "w:document", and "p" when the root has no prefix.
struct Ns {
    std::string prefix; // "w:"
    std::string operator()(const char *local) const { return prefix + local; }
};

// The prefix includes the colon; the namespace URI is not consulted, so elements below the root
// are matched by this same prefix.
Ns wordNs(const pugi::xml_document &doc) {
    const std::string root = doc.document_element().name();
    const auto colon = root.find(':');
    return Ns{colon == std::string::npos ? std::string() : root.substr(0, colon + 1)};
}

// Walks every node under root in document order: each bookmarkStart is appended to `starts`, and
// each bookmarkEnd goes into `ends` under its id, a later end with the same id replacing an
// earlier one.
void collectBookmarks(const pugi::xml_node &root, const Ns &w, QList<pugi::xml_node> *starts,
                      QHash<QString, pugi::xml_node> *ends) {
    struct Walker : pugi::xml_tree_walker {
        const Ns *w;
        QList<pugi::xml_node> *starts;
        QHash<QString, pugi::xml_node> *ends;
        // Returning true keeps the traversal going over all nodes.
        bool for_each(pugi::xml_node &n) override {
            if (n.type() != pugi::node_element)
                return true;
            if ((*w)("bookmarkStart") == n.name())
                starts->append(n);
            else if ((*w)("bookmarkEnd") == n.name())
                ends->insert(QString::fromUtf8(n.attribute((*w)("id").c_str()).value()), n);
            return true;
        }
    } walker;
    walker.w = &w;
    walker.starts = starts;
    walker.ends = ends;
    pugi::xml_node r = root;
    r.traverse(walker);
}

// Drops empty names, names starting with '_' and repeats (the first start counts), then sorts
// without regard to case; stable_sort keeps names that differ only in case in document order.
QStringList visibleNames(const QList<pugi::xml_node> &starts, const Ns &w) {
    QStringList names;
    QSet<QString> seen; // a template may hold many thousands of bookmarks
    const std::string nameAttribute = w("name");
    for (const pugi::xml_node &s : starts) {
        const QString name = QString::fromUtf8(s.attribute(nameAttribute.c_str()).value());
        if (name.isEmpty() || name.startsWith(u'_') || seen.contains(name))
            continue;
        seen.insert(name);
        names << name;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool isParagraph(const pugi::xml_node &n, const Ns &w) {
    return w("p") == n.name();
}

// The search begins at the parent, so `n` itself is never returned; null when no ancestor is a
// paragraph, as for a bookmark end lying directly in the body.
pugi::xml_node enclosingParagraph(pugi::xml_node n, const Ns &w) {
    for (n = n.parent(); n; n = n.parent())
        if (isParagraph(n, w))
            return n;
    return {};
}

// Formatting for text inserted before `at` in its parent: the nearest run before it,
// else the next run, else the paragraph mark's formatting.
pugi::xml_node runFormat(const pugi::xml_node &at, const pugi::xml_node &paragraph, const Ns &w) {
    // Only siblings of `at` are searched. The first run found decides: its rPr is returned even
    // when it is null, and the search does not go on.
    for (pugi::xml_node n = at.previous_sibling(); n; n = n.previous_sibling())
        if (w("r") == n.name())
            return n.child(w("rPr").c_str());
    for (pugi::xml_node n = at.next_sibling(); n; n = n.next_sibling())
        if (w("r") == n.name())
            return n.child(w("rPr").c_str());
    // Falls back to the run properties of the paragraph mark (pPr/rPr); null when the paragraph
    // has none.
    if (paragraph)
        return paragraph.child(w("pPr").c_str()).child(w("rPr").c_str());
    return {};
}

// CR LF and lone CR become LF; lines are separated by br and tab-separated pieces by tab. E.g.
// "a\tb\nc" gives t(a), tab, t(b), br, t(c); empty pieces add no t, so "\t\t" still gives two
// tabs.
void appendText(pugi::xml_node run, const QString &text, const Ns &w) {
    QString value = text;
    value.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    const QStringList lines = value.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            run.append_child(w("br").c_str());
        const QStringList pieces = lines.at(i).split(u'\t');
        for (int j = 0; j < pieces.size(); ++j) {
            if (j > 0)
                run.append_child(w("tab").c_str());
            if (pieces.at(j).isEmpty())
                continue;
            pugi::xml_node t = run.append_child(w("t").c_str());
            // xml:space="preserve" keeps leading and trailing spaces of a piece.
            t.append_attribute("xml:space") = "preserve";
            t.text().set(pieces.at(j).toUtf8().constData());
        }
    }
}

// The new run goes directly before the bookmark end, so the text lands inside the bookmark's range
// at its end.
void insertRun(pugi::xml_node end, const QString &text, const Ns &w) {
    pugi::xml_node parent = end.parent();
    pugi::xml_node before = end; // insert before this node in `parent`
    // When the end's parent is not a paragraph, the nearest paragraph among its ancestors supplies
    // the formatting fallback, while the run still goes into the parent before the end.
    pugi::xml_node paragraph = isParagraph(parent, w) ? parent : enclosingParagraph(end, w);
    if (!paragraph) {
        // A bookmark ending between paragraphs: the text goes to the end of the paragraph before.
        pugi::xml_node prev = end.previous_sibling();
        while (prev && !isParagraph(prev, w))
            prev = prev.previous_sibling();
        // The preceding paragraph takes the text as its last run, after any content already in it.
        if (prev) {
            paragraph = prev;
            parent = prev;
            before = pugi::xml_node();
        } else {
            paragraph = parent.insert_child_before(w("p").c_str(), end);
            parent = paragraph;
            before = pugi::xml_node();
        }
    }
    // With an insertion point, formatting comes from the runs around it; when appending, runFormat
    // starts at the last child and so only sees siblings before it.
    pugi::xml_node format = before ? runFormat(before, paragraph, w)
                                   : runFormat(parent.last_child(), paragraph, w);
    if (!before) {
        // runFormat looked before the last child; also take the last child when it is a run.
        pugi::xml_node last = parent.last_child();
        if (last && w("r") == last.name() && last.child(w("rPr").c_str()))
            format = last.child(w("rPr").c_str());
    }
    pugi::xml_node run = before ? parent.insert_child_before(w("r").c_str(), before) : parent.append_child(w("r").c_str());
    if (format) {
        // The copied formatting becomes the run's first child, ahead of the text elements appended
        // next; each revision mark is removed repeatedly until none of its kind is left in the
        // copy.
        pugi::xml_node copy = run.append_copy(format);
        // Revision marks of the paragraph mark do not belong to the inserted text.
        for (const char *mark : {"ins", "del", "moveFrom", "moveTo", "rPrChange"})
            while (pugi::xml_node m = copy.child(w(mark).c_str()))
                copy.remove_child(m);
    }
    appendText(run, text, w);
}

// A Word package with its main part parsed and its bookmarks found.
struct WordPackage {
    explicit WordPackage(const QString &file) : package(file) {}
    Package package;
    QString docName;
    pugi::xml_document doc;
    Ns w;
    QList<pugi::xml_node> starts;
    QHash<QString, pugi::xml_node> ends;

    // A path whose content types name no main part falls back to word/document.xml; an error while
    // loading [Content_Types].xml (in `why`) stops instead.
    bool load(const QString &templateFile, QString *error) {
        if (!package.open(error))
            return false;
        QString why;
        docName = mainPart(package, kWordTemplateType, kWordDocumentType, &why);
        if (!why.isEmpty()) {
            *error = why;
            return false;
        }
        if (docName.isEmpty())
            docName = QStringLiteral("word/document.xml");
        QByteArray *xml = package.load(docName, kDocumentPartLimit, &why);
        if (!xml || !parse(doc, *xml)) {
            *error = why.isEmpty() ? notReadable(templateFile) : why;
            return false;
        }
        w = wordNs(doc);
        // starts and ends hold node handles into `doc`, valid only while this WordPackage lives.
        collectBookmarks(doc.document_element(), w, &starts, &ends);
        return true;
    }
};

} // namespace

// Unpacks every listed member under the per-member limit, in zip order; `parts` stays empty unless
// all succeed.
bool readPackage(const QString &file, Parts *parts, QString *error) {
    parts->clear();
    Package p(file);
    if (!p.open(error))
        return false;
    for (const QString &name : p.names())
        if (!p.load(name, kMemberLimit, error)) {
            // load returns null without a message when a listed member cannot be found again, so a
            // generic one is filled in.
            if (error->isEmpty())
                *error = notReadable(file);
            return false;
        }
    *parts = p.parts;
    return true;
}

// Each given part is packed anew, in list order and under the name as given.
bool writePackage(const QString &file, const Parts &parts, QString *error) {
    return Package::writeZip(file, error, [&parts](QuaZip &zip) {
        for (const auto &p : parts)
            if (!Package::writeMember(zip, p.first, p.second))
                return false;
        return true;
    });
}

bool bookmarks(const QString &templateFile, QStringList *names, QString *error) {
    WordPackage p(templateFile);
    if (!p.load(templateFile, error))
        return false;
    *names = visibleNames(p.starts, p.w);
    return true;
}

// Each name is filled once, at its first start in document order; names starting with '_', names
// missing from `values`, empty texts and starts without a matching end leave the document
// unchanged there.
bool fillWordTemplate(const QString &templateFile, const QHash<QString, QString> &values, const QString &targetFile,
                      QString *error) {
    WordPackage p(templateFile);
    if (!p.load(templateFile, error))
        return false;
    QSet<QString> done;
    for (const pugi::xml_node &s : p.starts) {
        const QString name = QString::fromUtf8(s.attribute(p.w("name").c_str()).value());
        if (name.startsWith(u'_') || done.contains(name) || !values.contains(name))
            continue;
        // Marked done before the empty-text and missing-end checks, so a later start with the same
        // name is not tried either.
        done.insert(name);
        const QString text = values.value(name);
        // Start and end are paired by their id attribute, not by name.
        const pugi::xml_node end = p.ends.value(QString::fromUtf8(s.attribute(p.w("id").c_str()).value()));
        if (text.isEmpty() || !end)
            continue;
        insertRun(end, text, p.w);
    }
    *part(p.package.parts, p.docName) = serialise(p.doc);
    return p.package.write(targetFile, error);
}

// Only [Content_Types].xml is unpacked and, for a template, rewritten to the workbook type; every
// other member is copied packed. A package without a spreadsheet main part is refused.
bool newWorkbook(const QString &templateFile, const QString &targetFile, QString *error) {
    Package p(templateFile);
    if (!p.open(error))
        return false;
    QString why;
    if (mainPart(p, kExcelTemplateType, kExcelSheetType, &why).isEmpty()) {
        *error = why.isEmpty() ? notReadable(templateFile) : why;
        return false;
    }
    return p.write(targetFile, error);
}

} // namespace Ooxml
