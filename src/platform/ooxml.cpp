#include "platform/ooxml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace Ooxml {
namespace {

using Parts = QList<QPair<QString, QByteArray>>;

const char *const kWordTemplateType = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
const char *const kWordDocumentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char *const kExcelTemplateType = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
const char *const kExcelSheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

QString notReadable(const QString &file) {
    return QStringLiteral("Die Datei %1 ist kein lesbares Office-Dokument.").arg(QDir::toNativeSeparators(file));
}

QByteArray *part(Parts &parts, const QString &name) {
    for (auto &p : parts)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return &p.second;
    return nullptr;
}

constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;

bool parse(pugi::xml_document &doc, const QByteArray &xml) {
    return bool(doc.load_buffer(xml.constData(), size_t(xml.size()), kParse, pugi::encoding_utf8));
}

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
    QString name;
    bool changed = false;
    for (pugi::xml_node o : doc.document_element().children("Override")) {
        const QString type = QString::fromUtf8(o.attribute("ContentType").value());
        if (type == QLatin1String(templateType)) {
            o.attribute("ContentType").set_value(documentType);
            changed = true;
        } else if (type != QLatin1String(documentType)) {
            continue;
        }
        name = QString::fromUtf8(o.attribute("PartName").value());
    }
    if (changed)
        *types = serialise(doc);
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    return name;
}

struct Ns {
    std::string prefix; // "w:"
    std::string operator()(const char *local) const { return prefix + local; }
};

Ns wordNs(const pugi::xml_document &doc) {
    const std::string root = doc.document_element().name();
    const auto colon = root.find(':');
    return Ns{colon == std::string::npos ? std::string() : root.substr(0, colon + 1)};
}

void collectBookmarks(const pugi::xml_node &root, const Ns &w, QList<pugi::xml_node> *starts,
                      QHash<QString, pugi::xml_node> *ends) {
    struct Walker : pugi::xml_tree_walker {
        const Ns *w;
        QList<pugi::xml_node> *starts;
        QHash<QString, pugi::xml_node> *ends;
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

QStringList visibleNames(const QList<pugi::xml_node> &starts, const Ns &w) {
    QStringList names;
    for (const pugi::xml_node &s : starts) {
        const QString name = QString::fromUtf8(s.attribute(w("name").c_str()).value());
        if (name.isEmpty() || name.startsWith(u'_') || names.contains(name))
            continue;
        names << name;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool isParagraph(const pugi::xml_node &n, const Ns &w) {
    return w("p") == n.name();
}

pugi::xml_node enclosingParagraph(pugi::xml_node n, const Ns &w) {
    for (n = n.parent(); n; n = n.parent())
        if (isParagraph(n, w))
            return n;
    return {};
}

// Formatting for text inserted before `at` in its parent: the nearest run before it,
// else the next run, else the paragraph mark's formatting.
pugi::xml_node runFormat(const pugi::xml_node &at, const pugi::xml_node &paragraph, const Ns &w) {
    for (pugi::xml_node n = at.previous_sibling(); n; n = n.previous_sibling())
        if (w("r") == n.name())
            return n.child(w("rPr").c_str());
    for (pugi::xml_node n = at.next_sibling(); n; n = n.next_sibling())
        if (w("r") == n.name())
            return n.child(w("rPr").c_str());
    if (paragraph)
        return paragraph.child(w("pPr").c_str()).child(w("rPr").c_str());
    return {};
}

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
            t.append_attribute("xml:space") = "preserve";
            t.text().set(pieces.at(j).toUtf8().constData());
        }
    }
}

void insertRun(pugi::xml_node end, const QString &text, const Ns &w) {
    pugi::xml_node parent = end.parent();
    pugi::xml_node before = end; // insert before this node in `parent`
    pugi::xml_node paragraph = isParagraph(parent, w) ? parent : enclosingParagraph(end, w);
    if (!paragraph) {
        // A bookmark ending between paragraphs: the text goes to the end of the paragraph before.
        pugi::xml_node prev = end.previous_sibling();
        while (prev && !isParagraph(prev, w))
            prev = prev.previous_sibling();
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
    Parts parts;
    QString docName;
    pugi::xml_document doc;
    Ns w;
    QList<pugi::xml_node> starts;
    QHash<QString, pugi::xml_node> ends;

    bool load(const QString &templateFile, QString *error) {
        if (!readPackage(templateFile, &parts, error))
            return false;
        docName = mainPart(parts, kWordTemplateType, kWordDocumentType);
        if (docName.isEmpty())
            docName = QStringLiteral("word/document.xml");
        QByteArray *xml = part(parts, docName);
        if (!xml || !parse(doc, *xml)) {
            *error = notReadable(templateFile);
            return false;
        }
        w = wordNs(doc);
        collectBookmarks(doc.document_element(), w, &starts, &ends);
        return true;
    }
};

} // namespace

bool readPackage(const QString &file, Parts *parts, QString *error) {
    parts->clear();
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("Datei nicht vorhanden / File not found");
        return false;
    }
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = notReadable(file);
        return false;
    }
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        if (name.endsWith(u'/'))
            continue;
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = notReadable(file);
            return false;
        }
        parts->append({name, f.readAll()});
        f.close();
        if (f.getZipError() != UNZ_OK) {
            *error = notReadable(file);
            return false;
        }
    }
    zip.close();
    if (parts->isEmpty()) {
        *error = notReadable(file);
        return false;
    }
    return true;
}

bool writePackage(const QString &file, const Parts &parts, QString *error) {
    const QString temp = file + QStringLiteral(".velmotmp");
    QFile::remove(temp);
    const QString failed =
        QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(QDir::toNativeSeparators(file));
    {
        QuaZip zip(temp);
        if (!zip.open(QuaZip::mdCreate)) {
            *error = failed;
            return false;
        }
        bool ok = true;
        for (const auto &p : parts) {
            QuaZipFile out(&zip);
            if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(p.first)) || out.write(p.second) != p.second.size()) {
                ok = false;
                break;
            }
            out.close();
            if (out.getZipError() != ZIP_OK) {
                ok = false;
                break;
            }
        }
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

bool bookmarks(const QString &templateFile, QStringList *names, QString *error) {
    WordPackage p;
    if (!p.load(templateFile, error))
        return false;
    *names = visibleNames(p.starts, p.w);
    return true;
}

bool fillWordTemplate(const QString &templateFile, const QHash<QString, QString> &values, const QString &targetFile,
                      QString *error) {
    WordPackage p;
    if (!p.load(templateFile, error))
        return false;
    QSet<QString> done;
    for (const pugi::xml_node &s : p.starts) {
        const QString name = QString::fromUtf8(s.attribute(p.w("name").c_str()).value());
        if (name.startsWith(u'_') || done.contains(name) || !values.contains(name))
            continue;
        done.insert(name);
        const QString text = values.value(name);
        const pugi::xml_node end = p.ends.value(QString::fromUtf8(s.attribute(p.w("id").c_str()).value()));
        if (text.isEmpty() || !end)
            continue;
        insertRun(end, text, p.w);
    }
    *part(p.parts, p.docName) = serialise(p.doc);
    return writePackage(targetFile, p.parts, error);
}

bool newWorkbook(const QString &templateFile, const QString &targetFile, QString *error) {
    Parts parts;
    if (!readPackage(templateFile, &parts, error))
        return false;
    if (mainPart(parts, kExcelTemplateType, kExcelSheetType).isEmpty()) {
        *error = notReadable(templateFile);
        return false;
    }
    return writePackage(targetFile, parts, error);
}

} // namespace Ooxml
