/*
 * Turns grid titles and rows into SYLK spreadsheet text and saves it. build writes the ID record,
 * a BOOLEAN picture record when any cell holds a bool, and then one C record per non-null cell,
 * with titles in row 1 and data from row 2, ending with E. cell chooses the flag, number or
 * quoted-text form for each value. write stores build's bytes through QSaveFile.
 */
#include "platform/sylk.h"

#include "base/values.h"

#include <QSaveFile>
#include <algorithm>

namespace Sylk {

namespace {
// Doubles and floats use 15 significant digits in the C locale form, e.g. 0.1 gives 0.1 and 1e20
// gives 1e+20. Other numeric types use QVariant's own text.
QString numberText(const QVariant &v) {
    const int t = v.metaType().id();
    if (t == QMetaType::Double || t == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15); // always '.', whatever the locale
    return v.toString();
}

QString textValue(const QString &s) {
    QString t = s;
    // CRLF is replaced first, so one Windows line break becomes one blank, not two.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    t.replace(u';', QLatin1String(";;"));
    return u'"' + t + u'"';
}

bool isFlag(const QVariant &v) { return v.metaType().id() == QMetaType::Bool; }

// Row and column are 1-based. The F record points the cell at picture P0, the first P record,
// which build writes whenever a bool is present. Example: true at row 3, column 2 gives
// F;P0;FG0G;Y3;X2 and then C;Y3;X2;K1.
void cell(QString &out, int row, int col, const QVariant &v) {
    if (Values::isNull(v))
        return;
    if (isFlag(v)) {
        // 1/0 under the picture "BOOLEAN": a truth value (WAHR/FALSCH) in LibreOffice,
        // the number elsewhere
        out += QStringLiteral("F;P0;FG0G;Y%1;X%2\r\nC;Y%1;X%2;K%3\r\n").arg(row).arg(col).arg(v.toBool() ? 1 : 0);
        return;
    }
    out += QStringLiteral("C;Y%1;X%2;K").arg(row).arg(col);
    out += Values::isNumber(v) ? numberText(v) : textValue(v.toString());
    out += QLatin1String("\r\n");
}
} // namespace

QByteArray build(const QStringList &titles, const QList<QVariantList> &rows) {
    QString out = QStringLiteral("ID;PWXL;N;E\r\n");
    // All cells are checked first, because the P record has to come before the cells that refer to
    // it.
    const bool flags = std::any_of(rows.cbegin(), rows.cend(), [](const QVariantList &row) {
        return std::any_of(row.cbegin(), row.cend(), isFlag);
    });
    if (flags)
        out += QLatin1String("P;PBOOLEAN\r\n");
    // Title c goes to column c+1 of row 1, and data row r goes to row r+2.
    for (int c = 0; c < titles.size(); ++c)
        cell(out, 1, c + 1, titles.at(c));
    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList &row = rows.at(r);
        for (int c = 0; c < row.size(); ++c)
            cell(out, r + 2, c + 1, row.at(c));
    }
    out += QLatin1String("E\r\n");
    return out.toUtf8();
}

bool write(const QString &fileName, const QStringList &titles, const QList<QVariantList> &rows, QString *error) {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // A failed write is not checked here; QSaveFile then refuses to commit, and that error is
    // reported.
    f.write(build(titles, rows));
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace Sylk
