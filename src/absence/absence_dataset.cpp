/*
 * Ties the absence and overtime records to the generic Dataset and DatasetModel. Converters map a
 * Fehlzeit to and from dataset rows by the names in fehlzeitColumns. Installed hooks fill new rows
 * and run the booking rules before each post, and a refusal leaves the hook as DatasetRefused. The
 * grid set-up adds colours, display formats and edit checks per column. Each hook keeps its Booker
 * by value and calls now() and user() only when it runs, so every store is stamped with the time
 * and user of that moment.
 */
#include "absence/absence_dataset.h"

#include "base/colors.h"
#include "base/typed.h"
#include "base/values.h"
#include "data/db.h"

#include <QBrush>
#include <QLocale>

namespace Absence {

namespace {
// Column 0 of fehlzeitColumns is the ID and is written from f.id. Column i takes entry i-1 of
// fehlzeitValues. Columns the row does not hold are skipped, so datasets opened with fewer columns
// still take the values they have.
void writeFehlzeit(DatasetRow &r, const Fehlzeit &f) {
    const QStringList &cols = fehlzeitColumns();
    const QVariantList v = fehlzeitValues(f);
    if (r.contains(cols.at(0)))
        r.setValue(cols.at(0), f.id);
    for (int i = 1; i < cols.size(); ++i)
        if (r.contains(cols.at(i)))
            r.setValue(cols.at(i), v.at(i - 1));
}

Fehlzeit readFehlzeit(const DatasetRow &r) {
    const QStringList &cols = fehlzeitColumns();
    // Each column index is resolved to its name and read from the row's current values.
    return fehlzeitFromValues([&](int i) { return r.value(cols.at(i)); });
}

// A number typed into a grid: German form first, then the C form; blank is 0.
bool typedNumber(QVariant &value) {
    // Values that are already numeric are only normalised. Text is trimmed and parsed with
    // Typed::number. Blank text is accepted and left as it is, while unparsable text returns false
    // and leaves the value untouched.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::Float) {
        value = noNegZero(value.toDouble());
        return true;
    }
    const QString t = value.toString().trimmed();
    if (t.isEmpty())
        return true;
    const std::optional<double> d = Typed::number(t);
    if (!d)
        return false;
    value = noNegZero(*d);
    return true;
}

// Field names are matched without regard to case, so "tage" and "Tage" name the same column.
bool isField(const QString &field, const char *name) {
    return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The full booking rule on a row being stored; a refusal comes back as DatasetRefused.
void applyFullRule(const Dataset &ds, DatasetRow &r, const Booker &booker) {
    // The rule works on a copy of the row. Only when it returns no message are its computed fields
    // written back; a refusal leaves the row as it was.
    Fehlzeit f = readFehlzeit(r);
    FehlzeitWriter rule(ds.database());
    const QString msg = rule.applyRule(f, booker.now(), booker.user());
    if (!msg.isEmpty())
        throw DatasetRefused(msg);
    writeFehlzeit(r, f);
}
} // namespace

Fehlzeit fehlzeitAt(const Dataset &ds, int row) {
    // A row outside 0..rowCount-1 gives a default-constructed Fehlzeit.
    if (row < 0 || row >= ds.rowCount())
        return {};
    const QStringList &cols = fehlzeitColumns();
    return fehlzeitFromValues([&](int i) { return ds.rowValue(row, cols.at(i)); });
}

bool setFehlzeit(Dataset &ds, const Fehlzeit &values) {
    // This needs a current row, and edit() must accept it.
    if (ds.currentRow() < 0 || !ds.edit())
        return false;
    // The values through the same conversion as a store, compared with what the row holds.
    QVariantList buffer;
    for (const QString &f : ds.fieldNames())
        buffer << ds.value(f);
    // A scratch row starts from the current values. writeFehlzeit then converts `values` exactly
    // as a store would, so only true differences remain. For example, if just Bemerkung changed, a
    // single setValue call is made. The first refused setValue returns false, and fields already
    // set stay set.
    DatasetRow row(ds.fieldNames(), buffer, buffer, false);
    writeFehlzeit(row, values);
    for (const QString &f : ds.fieldNames()) {
        const QVariant v = row.value(f);
        if (!Values::sameValue(v, ds.value(f)) && !ds.setValue(f, v))
            return false;
    }
    return true;
}

void installFehlzeitenRules(Dataset &ds, std::function<Mitarbeiter()> employee, Booker booker) {
    ds.setKeyColumns({QStringLiteral("ID")});
    ds.setLogColumn(QStringLiteral("Protokoll"));
    // employee() is called when the row is created, so the defaults belong to the employee current
    // at that moment.
    ds.addNewRowHook([employee, booker](DatasetRow &r) {
        writeFehlzeit(r, newFehlzeit(employee(), booker.now(), booker.user()));
    });
    const Dataset *dataset = &ds;
    // Every post of a new or changed row goes through the full rule.
    ds.addBeforePostHook([dataset, booker](DatasetRow &r) { applyFullRule(*dataset, r, booker); });
}

void installFehlzeitenListRules(Dataset &ds, Booker booker) {
    ds.setKeyColumns({QStringLiteral("ID")});
    const Dataset *dataset = &ds;
    ds.addBeforePostHook([dataset, booker](DatasetRow &r) {
        // The check runs before anything else, so a new row is refused even if its other fields
        // are valid.
        if (r.isNew())
            throw DatasetRefused(QStringLiteral("Neue Fehlzeiten bitte im Fenster \"Fehlzeiten bearbeiten\" "
                                                "oder mit \"Multi-Fehlzeiten\" erfassen."));
        // These lists show rows of every employee for a long time: a row that another
        // workstation changed meanwhile is not overwritten.
        const QStringList &cols = fehlzeitColumns();
        // The values the row had when loaded are compared with the row stored under the same ID. A
        // missing stored row or any difference in fehlzeitValues refuses the post.
        const Fehlzeit before = fehlzeitFromValues([&](int i) { return r.oldValue(cols.at(i)); });
        const std::optional<Fehlzeit> stored = loadFehlzeit(dataset->database(), before.id);
        if (!stored || fehlzeitValues(*stored) != fehlzeitValues(before))
            throw DatasetRefused(QStringLiteral("Die Fehlzeit wurde inzwischen an einem anderen Arbeitsplatz "
                                                "geändert oder gelöscht. Bitte die Liste neu öffnen; die "
                                                "Änderung wurde nicht gespeichert."));
        // The full rule runs only when a date or the type changed. A change limited to other
        // fields, such as Bemerkung, is stored without recomputing the counts.
        for (const char *f : {"Datumvon", "Datumbis", "Fehlart"}) {
            const QString field = QLatin1String(f);
            if (!Values::sameValue(r.value(field), r.oldValue(field))) {
                applyFullRule(*dataset, r, booker);
                return;
            }
        }
    });
}

void openFehlzeiten(Dataset &ds, int personalnummer) {
    ds.setWhere(QStringLiteral("Personalnummer = ?"), {personalnummer});
    ds.setOrderBy(QStringLiteral("Datumvon, ID"));
    ds.open();
    // ds.last() makes the row with the latest start current, with the highest ID among rows
    // starting on the same date.
    ds.last();
}

void setupFehlzeitenGrid(DatasetModel &model) {
    model.setColumns({QStringLiteral("Datumvon"),
                      QStringLiteral("Datumbis"),
                      QStringLiteral("Tage"),
                      QStringLiteral("Fehlart"),
                      QStringLiteral("Werktage"),
                      QStringLiteral("Urlaubstage"),
                      QStringLiteral("AbzugUrlaubTage"),
                      QStringLiteral("AbzugUrlaubJahr"),
                      QStringLiteral("Bemerkung"),
                      QStringLiteral("Personalnummer"),
                      QStringLiteral("Nachname"),
                      QStringLiteral("ID"),
                      QStringLiteral("Status"),
                      QStringLiteral("Urlaub_geplant"),
                      QStringLiteral("Urlaub_genommen"),
                      QStringLiteral("Urlaubsberechnung"),
                      QStringLiteral("Farbe"),
                      QStringLiteral("Shape"),
                      QStringLiteral("FarbeMA"),
                      QStringLiteral("Vorname"),
                      QStringLiteral("Protokoll")},
                     {QStringLiteral("Datum von"), QStringLiteral("Datum bis"), QStringLiteral("Tage"),
                      QStringLiteral("Fehlart"), QStringLiteral("Werktage"),
                      QStringLiteral("BerechneterUrlaub"), QStringLiteral("AbzugUrlaub"),
                      QStringLiteral("Jahr"), QStringLiteral("Bemerkung"), QStringLiteral("Pers.Nr.")});
    // Only these four columns take input; the counts and dates come from the rules and the absence
    // form.
    model.setEditableColumns({QStringLiteral("Urlaubstage"), QStringLiteral("AbzugUrlaubTage"),
                              QStringLiteral("AbzugUrlaubJahr"), QStringLiteral("Bemerkung")});
    const Dataset *ds = model.dataset();
    model.setRoleHook([ds](int row, const QString &field, int role) -> QVariant {
        const auto is = [&field](const char *name) { return isField(field, name); };
        if (is("Tage") && (role == Qt::BackgroundRole || role == Qt::ForegroundRole)) {
            // The type's colour, with a text that stays readable on it.
            const QColor c = winColorToQColor(ds->rowValue(row, QStringLiteral("Farbe")).toLongLong());
            if (role == Qt::BackgroundRole)
                return QBrush(c);
            // Text is white on colours whose lightness is below 110 of 255, and black on lighter
            // ones.
            return QBrush(c.lightness() < 110 ? Qt::white : Qt::black);
        }
        if (is("AbzugUrlaubTage") && role == Qt::BackgroundRole) {
            // A deduction that differs from the computed vacation.
            if (ds->rowValue(row, QStringLiteral("AbzugUrlaubTage")).toDouble() !=
                ds->rowValue(row, QStringLiteral("Urlaubstage")).toDouble())
                return QBrush(winColorToQColor(255));
            return {};
        }
        if (is("AbzugUrlaubJahr") && role == Qt::DisplayRole) {
            const QVariant y = ds->rowValue(row, field);
            // A stored 2024.0 shows as "2024"; null and 0 show as an empty cell.
            return y.isNull() || y.toDouble() == 0 ? QString() : QString::number(int(y.toDouble()));
        }
        return {};
    });
    model.setEditCheck([](const QString &field, QVariant &value) {
        // Urlaubstage and AbzugUrlaubTage go through typedNumber; its false return rejects the
        // input.
        if (isField(field, "Urlaubstage") || isField(field, "AbzugUrlaubTage"))
            return typedNumber(value);
        if (isField(field, "AbzugUrlaubJahr")) {
            const QString t = value.toString().trimmed();
            // A blank year clears the field to null instead of storing 0.
            if (t.isEmpty()) {
                value = QVariant();
                return true;
            }
            // The year must be digits between 1900 and 2999 and is stored as a double. Bemerkung
            // is cut to 150 characters, and any other editable field passes unchanged.
            const std::optional<int> y = parseJahr(t);
            if (!y)
                return false;
            value = double(*y);
        } else if (isField(field, "Bemerkung")) {
            value = value.toString().left(150);
        }
        return true;
    });
}

// ---------------------------------------------------------------- overtime

namespace {
// A lookup function is taken instead of a row, so dataset rows and rows being posted share the
// same field mapping.
Ueberstunde readUeberstunde(const std::function<QVariant(const QString &)> &value) {
    Ueberstunde u;
    u.id = value(QStringLiteral("ID"));
    u.personalnummer = value(QStringLiteral("Personalnummer")).toInt();
    u.datum = Db::toDate(value(QStringLiteral("Datum")));
    u.stunden = value(QStringLiteral("Stunden")).toDouble();
    u.bemerkung = value(QStringLiteral("Bemerkung")).toString();
    u.auszahlung = value(QStringLiteral("Auszahlung")).toBool();
    u.protokoll = value(QStringLiteral("Protokoll")).toString();
    return u;
}
} // namespace

Ueberstunde ueberstundeAt(const Dataset &ds, int row) {
    // A row outside 0..rowCount-1 gives a default-constructed Ueberstunde.
    if (row < 0 || row >= ds.rowCount())
        return {};
    return readUeberstunde([&](const QString &f) { return ds.rowValue(row, f); });
}

void installUeberstundenRules(Dataset &ds, std::function<int()> personalnummer, Booker booker) {
    ds.setKeyColumns({QStringLiteral("ID")});
    ds.setLogColumn(QStringLiteral("Protokoll"));
    ds.addNewRowHook([personalnummer, booker](DatasetRow &r) {
        const Ueberstunde u = newUeberstunde(personalnummer(), booker.now(), booker.user());
        r.setValue(QStringLiteral("Personalnummer"), u.personalnummer);
        // The date is stored as a date-time at midnight.
        r.setValue(QStringLiteral("Datum"), QDateTime(u.datum, QTime(0, 0)));
        r.setValue(QStringLiteral("Stunden"), u.stunden);
        r.setValue(QStringLiteral("Auszahlung"), u.auszahlung);
        r.setValue(QStringLiteral("Protokoll"), u.protokoll);
    });
    // Before each post, beforeSaveUeberstunde recomputes the record from the typed values. Only
    // Stunden and Protokoll are written back to the row.
    ds.addBeforePostHook([booker](DatasetRow &r) {
        Ueberstunde u = readUeberstunde([&r](const QString &f) { return r.value(f); });
        beforeSaveUeberstunde(u, booker.now(), booker.user());
        r.setValue(QStringLiteral("Stunden"), u.stunden);
        r.setValue(QStringLiteral("Protokoll"), u.protokoll);
    });
}

void openUeberstunden(Dataset &ds, int personalnummer) {
    ds.setWhere(QStringLiteral("Personalnummer = ?"), {personalnummer});
    ds.setOrderBy(QStringLiteral("Datum, ID"));
    // The current row is left where open() puts it, unlike openFehlzeiten, which moves to the last
    // row.
    ds.open();
}

void setupUeberstundenGrid(DatasetModel &model) {
    model.setColumns({QStringLiteral("Datum"), QStringLiteral("Stunden"), QStringLiteral("Bemerkung"),
                      QStringLiteral("Auszahlung"), QStringLiteral("Protokoll")});
    // Stunden is shown with two decimals.
    model.setDecimals(QStringLiteral("Stunden"), 2);
    model.setEditableColumns({QStringLiteral("Datum"), QStringLiteral("Stunden"), QStringLiteral("Bemerkung"),
                              QStringLiteral("Auszahlung")});
    model.setEditCheck([](const QString &field, QVariant &value) {
        if (isField(field, "Stunden"))
            return typedNumber(value) && !value.toString().isEmpty();
        // A value that is already a QDate is kept as it is. Text is parsed with Typed::date and
        // rejected when it gives no valid date; Bemerkung is cut to 75 characters.
        if (isField(field, "Datum") && value.typeId() != QMetaType::QDate) {
            const std::optional<QDate> d = Typed::date(value.toString());
            if (!d || !d->isValid())
                return false;
            value = *d;
        } else if (isField(field, "Bemerkung")) {
            value = value.toString().left(75);
        }
        return true;
    });
}

} // namespace Absence
