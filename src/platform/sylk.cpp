#include "platform/sylk.h"

#include "base/cp1252.h"
#include "base/values.h"

#include <QSaveFile>

namespace Sylk {

namespace {
QString numberText(const QVariant &v) {
    const int t = v.metaType().id();
    if (t == QMetaType::Double || t == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15); // always '.', whatever the locale
    return v.toString();
}

QString textValue(const QString &s) {
    QString t = s;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    t.replace(u';', QLatin1String(";;"));
    return u'"' + t + u'"';
}

void cell(QString &out, int row, int col, const QVariant &v) {
    if (Values::isNull(v))
        return;
    out += QStringLiteral("C;Y%1;X%2;K").arg(row).arg(col);
    out += Values::isNumber(v) ? numberText(v) : textValue(v.toString());
    out += QLatin1String("\r\n");
}
} // namespace

QByteArray build(const QStringList &titles, const QList<QVariantList> &rows) {
    QString out = QStringLiteral("ID;PWXL;N;E\r\n");
    for (int c = 0; c < titles.size(); ++c)
        cell(out, 1, c + 1, titles.at(c));
    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList &row = rows.at(r);
        for (int c = 0; c < row.size(); ++c)
            cell(out, r + 2, c + 1, row.at(c));
    }
    out += QLatin1String("E\r\n");
    return Cp1252::encode(out);
}

bool write(const QString &fileName, const QStringList &titles, const QList<QVariantList> &rows, QString *error) {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(build(titles, rows));
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace Sylk
