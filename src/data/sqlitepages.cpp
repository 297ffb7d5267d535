/*
 * Reads an SQLite database file page by page, without going through the SQLite library, so that
 * rows on sound pages survive when other pages are broken. Reader checks the 100-byte file header,
 * then walks each b-tree from its root, turning table leaf cells into records that readTables
 * hands to the sink. One `used` array, indexed by page number, is shared by every step: free-list
 * pages, tree pages and overflow pages are all marked in it, so no page is read twice and cyclic
 * pointers end. readTables runs open, then markFreeList, then the table trees, then the index
 * trees, and last the scan of unmarked leaf pages, which depends on all the marks made before it.
 */
#include "data/sqlitepages.h"

#include <QFile>
#include <QStringDecoder>
#include <QVector>
#include <climits>
#include <cstring>

namespace SqlitePages {
namespace {

// Page type bytes found at the start of a b-tree page header.
enum : quint8 { IndexInterior = 2, TableInterior = 5, IndexLeaf = 10, TableLeaf = 13 };

// Big-endian readers; the caller must make sure that 2 or 4 bytes are in range.
quint32 be16(const uchar *p) { return (quint32(p[0]) << 8) | p[1]; }
quint32 be32(const uchar *p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }

// SQLite's variable-length integer; false when it runs past `end`.
bool varint(const uchar *p, const uchar *end, quint64 *v, int *len) {
    // Each of the first eight bytes adds its low 7 bits, and a set high bit means another byte
    // follows; a ninth byte adds all 8 bits. For example, 0x81 0x00 gives 1, then (1 << 7) | 0 =
    // 128, with *len = 2.
    quint64 x = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return false;
        const uchar c = p[i];
        if (i == 8) {
            x = (x << 8) | c;
            *v = x;
            *len = 9;
            return true;
        }
        x = (x << 7) | (c & 0x7f);
        if (!(c & 0x80)) {
            *v = x;
            *len = i + 1;
            return true;
        }
    }
    return false;
}

// One record: header of serial types, then the values.
bool decodeRecord(const QByteArray &rec, int encoding, QVariantList *values) {
    const auto *p = reinterpret_cast<const uchar *>(rec.constData());
    const uchar *end = p + rec.size();
    quint64 headerSize = 0;
    int n = 0;
    // The header size counts its own varint, so a value below n cannot be right, and one beyond
    // the record means the record is cut short.
    if (!varint(p, end, &headerSize, &n) || headerSize < quint64(n) || headerSize > quint64(rec.size()))
        return false;
    QList<quint64> types;
    // n is reused as the length of each serial type varint, which is read no further than the
    // header end.
    for (const uchar *h = p + n; h < p + headerSize; h += n) {
        quint64 t = 0;
        // Serial types 10 and 11 are reserved and make the record unreadable.
        if (!varint(h, p + headerSize, &t, &n) || t == 10 || t == 11)
            return false;
        types << t;
    }
    const uchar *body = p + headerSize;
    for (const quint64 t : std::as_const(types)) {
        static const int intBytes[] = {0, 1, 2, 3, 4, 6, 8, 8};
        // Odd types from 13 up are text and even types from 12 up are blobs, each (t - 12) / 2
        // bytes long; for example, t = 19 is 3 bytes of text. Types 1 to 6 are integers of 1, 2,
        // 3, 4, 6 or 8 bytes, 7 is an 8-byte float, and 0, 8 and 9 take no bytes.
        const quint64 size = t >= 12 ? (t - 12) / 2 : (t <= 7 ? intBytes[t] : 0);
        // The value must lie wholly inside the record before any of its bytes is read.
        if (size > quint64(end - body))
            return false;
        if (t == 0) {
            values->append(QVariant());
        } else if (t <= 6) {
            // Big-endian two's complement: for example, bytes 0xFF 0xFE give -1, then (-1 << 8) |
            // 0xFE = -2.
            qint64 x = qint8(body[0]); // sign from the first byte
            for (quint64 i = 1; i < size; ++i)
                x = (x << 8) | body[i];
            values->append(x);
        } else if (t == 7) {
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | body[i];
            double d;
            // The 8 big-endian bytes have been gathered into a host integer, so copying its bits
            // gives the IEEE double.
            std::memcpy(&d, &bits, sizeof d);
            values->append(d);
        } else if (t == 8 || t == 9) {
            // Types 8 and 9 are the constants 0 and 1 with no body bytes.
            values->append(qint64(t - 8));
        } else if (t % 2 == 0) {
            values->append(QByteArray(reinterpret_cast<const char *>(body), qsizetype(size)));
        } else {
            const QByteArrayView bytes(body, qsizetype(size));
            // Encoding 1 is UTF-8, 2 is UTF-16 little-endian and 3 is UTF-16 big-endian, as open()
            // reads it from the header.
            if (encoding == 1) {
                values->append(QString::fromUtf8(bytes));
            } else {
                QStringDecoder dec(encoding == 2 ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
                values->append(QString(dec(bytes)));
            }
        }
        body += size;
    }
    return true;
}

// Holds the open file and the page map that all reads share. usable is the page size without the
// reserved bytes at each page end, count is the number of whole pages, and used[n] is true for
// page n (1..count, index 0 unused) once anything has taken it.
class Reader {
public:
    QFile file;
    quint32 pageSize = 0, usable = 0, count = 0;
    int encoding = 1;
    QVector<bool> used;
    QList<quint32> *marked = nullptr; // when set, collects the overflow pages taken

    bool open(const QString &path, QString *error) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(path);
            return false;
        }
        const QByteArray h = file.read(100);
        const auto *u = reinterpret_cast<const uchar *>(h.constData());
        if (h.size() < 100 || !h.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
            *error = QStringLiteral("Die Datei %1 ist keine Datenbankdatei.").arg(path);
            return false;
        }
        // The page size is stored in two bytes at offset 16, where the value 1 stands for 65536.
        pageSize = be16(u + 16) == 1 ? 65536 : be16(u + 16);
        // The page size must be a power of two of at least 512, and the reserved byte count at
        // offset 20 must leave at least 480 usable bytes.
        if (pageSize < 512 || (pageSize & (pageSize - 1)) || quint32(u[20]) + 480 > pageSize) {
            *error = QStringLiteral("Der Kopf der Datei %1 ist beschädigt.").arg(path);
            return false;
        }
        usable = pageSize - u[20];
        // The text encoding at offset 56 falls back to UTF-8 when it is outside 1..3.
        encoding = be32(u + 56) >= 1 && be32(u + 56) <= 3 ? int(be32(u + 56)) : 1;
        // Only whole pages count, so a partial page at the end is never read; the cap keeps count
        // + 1 within an int-sized vector.
        count = quint32(std::min<qint64>(file.size() / pageSize, INT_MAX - 1));
        used.fill(false, qsizetype(count) + 1);
        return true;
    }

    // Page numbers start at 1. An empty result (out of range, failed seek or short read) is what
    // every caller treats as an unreadable page.
    QByteArray page(quint32 n) {
        if (n < 1 || n > count || !file.seek(qint64(n - 1) * pageSize))
            return {};
        QByteArray b = file.read(pageSize);
        return b.size() == qsizetype(pageSize) ? b : QByteArray();
    }

    // The pages of the free list, so that nothing on them counts as a row.
    void markFreeList() {
        // Page 1 holds the first trunk page number at offset 32. Each trunk holds the next trunk
        // at offset 0, its leaf count at offset 4 and the leaf numbers from offset 8.
        const QByteArray first = page(1);
        if (first.isEmpty())
            return;
        quint32 trunk = be32(reinterpret_cast<const uchar *>(first.constData()) + 32);
        // A trunk that is already marked, or more than count steps, ends the chain, so a cyclic
        // free list cannot loop.
        for (quint32 guard = 0; trunk >= 1 && trunk <= count && !used[trunk] && guard < count; ++guard) {
            used[trunk] = true;
            const QByteArray t = page(trunk);
            if (t.isEmpty())
                return;
            const auto *u = reinterpret_cast<const uchar *>(t.constData());
            // The leaf count is capped to what fits in the usable area after the 8-byte trunk
            // header.
            const quint32 leaves = std::min(be32(u + 4), (usable - 8) / 4);
            for (quint32 i = 0; i < leaves; ++i) {
                const quint32 leaf = be32(u + 8 + 4 * i);
                if (leaf >= 1 && leaf <= count)
                    used[leaf] = true;
            }
            trunk = be32(u);
        }
    }

    // The payload of a cell: its part on the page from `off`, the rest on overflow pages.
    bool payload(const QByteArray &pg, quint32 off, quint64 total, bool tableLeaf, QByteArray *out, quint32 *cellBytes) {
        const quint32 U = usable;
        // With usable size U = 4096, a table leaf keeps up to 4061 payload bytes on the page,
        // while an index cell keeps up to 4084 * 64 / 255 - 23 = 1002 bytes; minLocal is 4084 * 32
        // / 255 - 23 = 489.
        const quint64 maxLocal = tableLeaf ? U - 35 : (U - 12) * 64 / 255 - 23;
        const quint64 minLocal = (U - 12) * 32 / 255 - 23;
        // A bound on the size keeps the later qsizetype and quint32 casts far from overflow.
        if (total > quint64(INT_MAX) / 2)
            return false;
        quint64 local = total;
        if (total > maxLocal) {
            // For example, with total 5000 in a table leaf and U = 4096: k = 489 + 4511 % 4092 =
            // 908, which is at most 4061, so 908 bytes stay on the page and 4092 go to one
            // overflow page.
            const quint64 k = minLocal + (total - minLocal) % (U - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        const bool spills = local < total;
        // The local part and, when the payload spills, the 4-byte first overflow page number after
        // it must end within the usable area.
        if (off + local + (spills ? 4 : 0) > U)
            return false;
        const auto *u = reinterpret_cast<const uchar *>(pg.constData());
        *out = pg.mid(off, qsizetype(local));
        *cellBytes = quint32(local) + (spills ? 4 : 0);
        quint64 remaining = total - local;
        quint32 next = spills ? be32(u + off + local) : 0;
        // Each overflow page starts with the next page number and carries up to U - 4 payload
        // bytes. A page that is already used is refused, which also ends a cyclic chain.
        while (remaining > 0) {
            if (next < 1 || next > count || used[next])
                return false;
            used[next] = true;
            if (marked)
                marked->append(next);
            const QByteArray ov = page(next);
            if (ov.isEmpty())
                return false;
            const quint64 take = std::min<quint64>(remaining, U - 4);
            out->append(ov.constData() + 4, qsizetype(take));
            remaining -= take;
            next = be32(reinterpret_cast<const uchar *>(ov.constData()));
        }
        return true;
    }

    struct Cells {
        // start is the offset of the cell pointer array and number is the count of 2-byte pointers
        // in it.
        quint32 start = 0, number = 0;
    };
    // Where the cell pointers of a b-tree page start and how many there are; false for a
    // page whose header cannot be right.
    bool cells(const QByteArray &pg, quint32 hdr, Cells *c) {
        const auto *u = reinterpret_cast<const uchar *>(pg.constData());
        const quint8 type = u[hdr];
        // Interior pages have a 12-byte header, because it ends with the right-most child pointer,
        // and leaves have an 8-byte one; hdr is 100 on page 1.
        c->start = hdr + (type == TableInterior || type == IndexInterior ? 12 : 8);
        c->number = be16(u + hdr + 3);
        // The cell pointer array, whose count comes from header offset 3, must fit in the usable
        // area.
        return c->start + 2 * c->number <= usable;
    }
    bool cellOffset(const QByteArray &pg, const Cells &c, quint32 i, quint32 *off) {
        *off = be16(reinterpret_cast<const uchar *>(pg.constData()) + c.start + 2 * i);
        // A cell may not start inside the pointer array. Its end is checked later, by varint() and
        // payload().
        return *off >= c.start + 2 * c.number && *off < usable;
    }

    // rows is the number of rows taken, broken means some cell failed, and smallestCell is the
    // size of the smallest cell taken including its 2-byte pointer.
    struct LeafResult {
        qint64 rows = 0;
        bool broken = false;
        quint32 smallestCell = UINT_MAX;
    };
    // The rows of one table leaf page. `fits` decides whether a row belongs to the table.
    LeafResult readLeaf(const QByteArray &pg, quint32 hdr, const std::function<bool(const Row &)> &take) {
        LeafResult r;
        Cells c;
        if (!cells(pg, hdr, &c)) {
            r.broken = true;
            return r;
        }
        const auto *u = reinterpret_cast<const uchar *>(pg.constData());
        for (quint32 i = 0; i < c.number; ++i) {
            quint32 off = 0, bytes = 0;
            quint64 size = 0, rowid = 0;
            int n1 = 0, n2 = 0;
            QByteArray rec;
            Row row;
            // A table leaf cell holds a payload size varint, a rowid varint and then the payload.
            // A failed cell marks the page broken, but the loop goes on so the page's other rows
            // are still taken.
            if (!cellOffset(pg, c, i, &off) || !varint(u + off, u + usable, &size, &n1) ||
                !varint(u + off + n1, u + usable, &rowid, &n2) ||
                !payload(pg, off + n1 + n2, size, true, &rec, &bytes) ||
                !decodeRecord(rec, encoding, &row.values)) {
                r.broken = true;
                continue;
            }
            row.rowid = qint64(rowid);
            // take returns false to refuse a row, for example one with more values than the table
            // has columns, and the page then counts as broken.
            if (!take(row)) {
                r.broken = true;
                continue;
            }
            ++r.rows;
            // For example, a 1-byte size varint, a 2-byte rowid varint and 40 payload bytes give 1
            // + 2 + 40 + 2 = 45.
            r.smallestCell = std::min(r.smallestCell, quint32(n1 + n2) + bytes + 2);
        }
        return r;
    }

    // cells counts rows for a table tree and entries for an index tree; badPages counts pages that
    // were refused or had at least one bad cell.
    struct Walk {
        qint64 cells = 0;
        int badPages = 0;
        quint32 smallestCell = UINT_MAX;
    };
    // Walks one b-tree from its root as far as its pages are sound.
    Walk walk(quint32 root, bool table, const std::function<bool(const Row &)> &take) {
        Walk w;
        // The walk is depth-first with an explicit stack. A child that is already used, including
        // a free-list page, counts as bad instead of being read again.
        QList<quint32> stack{root};
        while (!stack.isEmpty()) {
            const quint32 n = stack.takeLast();
            if (n < 1 || n > count || used[n]) {
                ++w.badPages;
                continue;
            }
            used[n] = true;
            const QByteArray pg = page(n);
            const quint32 hdr = n == 1 ? 100 : 0;
            const quint8 type = pg.isEmpty() ? 0 : quint8(pg.at(hdr));
            const auto *u = reinterpret_cast<const uchar *>(pg.constData());
            Cells c;
            // Only the page types of this kind of tree are accepted, so an index page inside a
            // table tree counts as bad.
            const bool interior = type == (table ? TableInterior : IndexInterior);
            const bool leaf = type == (table ? TableLeaf : IndexLeaf);
            if ((!interior && !leaf) || !cells(pg, hdr, &c)) {
                ++w.badPages;
                continue;
            }
            if (table && leaf) {
                const LeafResult r = readLeaf(pg, hdr, take);
                w.cells += r.rows;
                w.smallestCell = std::min(w.smallestCell, r.smallestCell);
                if (r.broken)
                    ++w.badPages;
                continue;
            }
            bool broken = false;
            for (quint32 i = 0; i < c.number; ++i) {
                quint32 off = 0;
                // An interior cell starts with its 4-byte left child page number.
                if (!cellOffset(pg, c, i, &off) || (interior && off + 4 > usable)) {
                    broken = true;
                    continue;
                }
                if (interior)
                    stack.append(be32(u + off));
                // Table interior cells carry only a rowid key, so they add nothing to the count.
                if (table)
                    continue;
                // an index entry, on interior and leaf pages alike
                const quint32 at = off + (interior ? 4 : 0);
                quint64 size = 0;
                int n1 = 0;
                quint32 bytes = 0;
                QByteArray rec;
                if (!varint(u + at, u + usable, &size, &n1) || !payload(pg, at + n1, size, false, &rec, &bytes))
                    broken = true;
                else
                    ++w.cells;
            }
            if (interior)
                stack.append(be32(u + hdr + 8));
            if (broken)
                ++w.badPages;
        }
        return w;
    }
};

} // namespace

bool readTables(const QString &file, const QList<TableSchema> &tables, const QList<IndexSchema> &indexes,
                const Sink &sink, QList<TableStats> *stats, QString *error) {
    // The order of the steps matters: the free list and then every sound tree must be marked in
    // `used` before the stray-page scan can find the pages that no tree reached.
    Reader rd;
    if (!rd.open(file, error))
        return false;
    rd.markFreeList();
    stats->clear();
    QList<quint32> smallest;
    for (int t = 0; t < tables.size(); ++t) {
        const TableSchema &ts = tables.at(t);
        const Reader::Walk w = rd.walk(ts.rootPage, true, [&](const Row &row) {
            // A record may have fewer values than the table has columns, but never more.
            if (row.values.size() > ts.columns)
                return false;
            sink(t, row);
            return true;
        });
        TableStats s;
        s.damagedPages = w.badPages;
        // The row count is known only when the whole tree was read without a bad page.
        s.before = w.badPages == 0 ? w.cells : -1;
        stats->append(s);
        smallest << w.smallestCell;
    }
    for (const IndexSchema &ix : indexes) {
        const Reader::Walk w = rd.walk(ix.rootPage, false, {});
        // A sound index that is not partial, on a table of the same name (compared without case),
        // has one entry per row. For a damaged table, the max with -1 gives the index count.
        for (int t = 0; t < tables.size(); ++t)
            if (!ix.partial && w.badPages == 0 && tables.at(t).name.compare(ix.table, Qt::CaseInsensitive) == 0)
                (*stats)[t].before = std::max((*stats)[t].before, w.cells);
    }
    // Leaf pages that no sound tree reached lay below a damaged page: each goes to the
    // damaged table whose columns its rows fill most closely; a page that fits two such
    // tables equally well stays unread.
    for (quint32 n = 2; n <= rd.count; ++n) {
        if (rd.used[n])
            continue;
        const QByteArray pg = rd.page(n);
        if (pg.isEmpty() || quint8(pg.at(0)) != TableLeaf)
            continue;
        QList<Row> rows;
        int widest = 0;
        QList<quint32> overflow;
        // marked collects the overflow pages that this page's cells take, so they can be released
        // if the page goes to no table.
        rd.marked = &overflow;
        rd.readLeaf(pg, 0, [&](const Row &row) {
            rows << row;
            widest = std::max(widest, int(row.values.size()));
            return true;
        });
        rd.marked = nullptr;
        int best = -1;
        bool tie = false;
        for (int t = 0; t < tables.size(); ++t) {
            // Only damaged tables with at least `widest` columns are candidates, and the fewest
            // columns wins. For example, with widest 5 and damaged tables of 7 and 6 columns, the
            // 6-column table is chosen; two tables of 6 columns make a tie.
            if (stats->at(t).damagedPages == 0 || tables.at(t).columns < widest)
                continue;
            if (best < 0 || tables.at(t).columns < tables.at(best).columns) {
                best = t;
                tie = false;
            } else if (tables.at(t).columns == tables.at(best).columns) {
                tie = true;
            }
        }
        // The page itself stays unmarked; its rows go nowhere.
        if (best < 0 || tie || rows.isEmpty()) {
            for (const quint32 o : std::as_const(overflow))
                rd.used[o] = false; // they may still belong to another page
            continue;
        }
        rd.used[n] = true;
        for (const Row &row : std::as_const(rows))
            sink(best, row);
    }
    // A page holds at most as many rows as cells of the smallest size seen fit on it.
    for (int t = 0; t < tables.size(); ++t) {
        // The cell size has a floor of 6, which is also used when no row was seen. For example,
        // usable 4096 and a smallest cell of 45 give 4088 / 45 = 90 rows per page.
        const quint32 cell = smallest.at(t) == UINT_MAX ? 6 : std::max<quint32>(smallest.at(t), 6);
        (*stats)[t].pageCapacity = int((rd.usable - 8) / cell);
    }
    return true;
}

} // namespace SqlitePages
