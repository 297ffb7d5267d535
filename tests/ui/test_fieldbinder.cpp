// The field binder of the form windows, driven by keys: over a dataset row on both
// engines and over a value object with its own save path.
#include "base/clock.h"
#include "base/fieldsource.h"
#include "base/typed.h"
#include "base/ui/dateinput.h"
#include "base/ui/fieldbinder.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "data/dataset.h"
#include "data/datasetsource.h"
#include "data/db.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "uitest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
using K = FieldBinder::Kind;

QLineEdit *line(FieldBinder &b, const QString &key) {
    return qobject_cast<QLineEdit *>(b.widget(key));
}

// Clicks into a field (which selects its text) and types.
void clickAndType(QLineEdit *e, const QString &text) {
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(6, e->height() / 2));
    e->selectAll();
    QTest::keyClicks(e, text);
}

// A form window: the fields, ✓ (save) and ✗ (drop, Esc) as tool buttons that take no focus.
struct Form {
    QWidget window;
    QFormLayout *form = nullptr;
    QToolButton *save = nullptr;
    QToolButton *drop = nullptr;
    Form() {
        auto *lay = new QVBoxLayout(&window);
        save = new QToolButton(&window);
        save->setText(u"✓"_s);
        drop = new QToolButton(&window);
        drop->setText(u"✗"_s);
        drop->setShortcut(Qt::Key_Escape);
        lay->addWidget(save);
        lay->addWidget(drop);
        form = new QFormLayout;
        lay->addLayout(form);
        TGF::installEditTakeOver();
    }
};

struct Schicht {
    QTime von;
    QDate tag;
    QString notiz;
    QString name;
};

struct Termin {
    QString titel;
    QDate tag;
    int jahr = 0; // 0: none
    bool fest = false;
};
} // namespace

class TestFieldBinder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init() {
        Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 0)));
        Msg::Test::enable();
        Msg::Test::clear();
    }
    void cleanup() {
        Clock::reset();
        Msg::Test::enable(false);
    }
    void datasetRow_data() { VelmoTest::addEngineRows(); }
    void datasetRow();
    void valueObject();
    void timesNotesAndTakeOver();
    void hostileNumbers_data() { VelmoTest::addEngineRows(); }
    void hostileNumbers();
};

void TestFieldBinder::datasetRow() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    Db::run(db, u"INSERT INTO Personal (Personalnummer, Nachname, Stundenlohn) VALUES (4, 'Adler', 12.5)"_s);
    const auto stored = [&db](const QString &column) {
        return Db::scalar(db, u"SELECT %1 FROM Personal WHERE Personalnummer = 4"_s.arg(column));
    };
    {
        Dataset ds(db, u"Personal"_s);
        ds.setKeyColumns({u"Personalnummer"_s});
        ds.open();
        QVERIFY(ds.first());
        DatasetSource source(ds);
        Form f;
        FieldBinder b(&source, &f.window);
        b.addRows(f.form, {{u"Nachname:"_s, u"Nachname"_s},
                           {u"Eintritt:"_s, u"Eintrittsdatum"_s, K::Date},
                           {u"Stundenlohn:"_s, u"Stundenlohn"_s, K::Number, 2},
                           {u"Kinder:"_s, u"Zahl_der_Kinder"_s, K::Number}});
        // As a form window does: the row is shown again whenever its state changes.
        QObject::connect(&ds, &Dataset::stateChanged, &b, [&b] { b.show(); });
        QObject::connect(f.save, &QToolButton::clicked, &ds, [&ds] { ds.post(); });
        QObject::connect(f.drop, &QToolButton::clicked, &ds, [&ds] { ds.cancel(); });
        QSignalSpy edited(&b, &FieldBinder::edited);
        b.show();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QCOMPARE(line(b, u"Stundenlohn"_s)->text(), u"12,50"_s);
        // A text is never cut as it is typed or pasted: its length is judged when it is taken.
        QCOMPARE(line(b, u"Nachname"_s)->maxLength(), QLineEdit().maxLength());

        // The first key makes the row changed; the typed text is not written yet, and the
        // row shown again keeps the field being typed.
        QLineEdit *name = line(b, u"Nachname"_s);
        clickAndType(name, u"B"_s);
        QVERIFY(ds.isEditing());
        QCOMPARE(name->text(), u"B"_s);
        QCOMPARE(ds.value(u"Nachname"_s).toString(), u"Adler"_s);
        QTest::keyClicks(name, u"erger"_s);
        // Esc drops it: the stored name again, nothing written.
        QTest::keyClick(name, Qt::Key_Escape);
        QTRY_VERIFY(!ds.isEditing()); // a button's shortcut clicks it a moment later
        QCOMPARE(name->text(), u"Adler"_s);
        QCOMPARE(stored(u"Nachname"_s).toString(), u"Adler"_s);
        edited.clear();

        // A two-digit year and a number with thousands separator and decimal comma; ✓
        // clicked while the number is still being typed takes it over.
        clickAndType(line(b, u"Eintrittsdatum"_s), u"16.11.26"_s);
        QTest::keyClick(line(b, u"Eintrittsdatum"_s), Qt::Key_Tab);
        // Leaving a field tells the window, with whether a new value was written.
        QCOMPARE(edited.first(), (QVariantList{u"Nachname"_s, false}));
        QCOMPARE(edited.last(), (QVariantList{u"Eintrittsdatum"_s, true}));
        clickAndType(line(b, u"Stundenlohn"_s), u"1.234,5"_s);
        QTest::mouseClick(f.save, Qt::LeftButton);
        QVERIFY(!ds.isEditing());
        QCOMPARE(Db::toDate(stored(u"Eintrittsdatum"_s)), QDate(2026, 11, 16));
        QCOMPARE(stored(u"Stundenlohn"_s).toDouble(), 1234.5);
        QCOMPARE(line(b, u"Eintrittsdatum"_s)->text(), u"16.11.2026"_s);
        QCOMPARE(line(b, u"Stundenlohn"_s)->text(), u"1.234,50"_s);
        QVERIFY(Msg::Test::shown().isEmpty());

        // Refused texts: the field's message, the stored value back, nothing written.
        clickAndType(line(b, u"Stundenlohn"_s), u"12,3,4"_s);
        QTest::mouseClick(f.save, Qt::LeftButton);
        clickAndType(line(b, u"Zahl_der_Kinder"_s), u"2,5"_s); // a whole number: not cut off
        QTest::mouseClick(f.save, Qt::LeftButton);
        clickAndType(line(b, u"Eintrittsdatum"_s), u"31.02.26"_s);
        QTest::mouseClick(f.save, Qt::LeftButton);
        QCOMPARE(Msg::Test::shown(), (QStringList{Typed::numberMessage(u"12,3,4"_s, u"Stundenlohn"_s),
                                                  u"\"2,5\" ist keine ganze Zahl für \"Kinder\"."_s,
                                                  Typed::dateMessage(u"31.02.26"_s, u"Eintritt"_s)}));
        QVERIFY(line(b, u"Zahl_der_Kinder"_s)->text().isEmpty());
        QCOMPARE(line(b, u"Stundenlohn"_s)->text(), u"1.234,50"_s);
        QCOMPARE(line(b, u"Eintrittsdatum"_s)->text(), u"16.11.2026"_s);
        ds.cancel();
        QCOMPARE(stored(u"Stundenlohn"_s).toDouble(), 1234.5);
        QCOMPARE(Db::toDate(stored(u"Eintrittsdatum"_s)), QDate(2026, 11, 16));

        // An emptied number is an empty field.
        clickAndType(line(b, u"Stundenlohn"_s), QString());
        QTest::keyClick(line(b, u"Stundenlohn"_s), Qt::Key_Delete);
        QTest::mouseClick(f.save, Qt::LeftButton);
        QVERIFY(stored(u"Stundenlohn"_s).isNull());
    }
}

void TestFieldBinder::valueObject() {
    std::optional<Termin> row = Termin{u"Messe"_s, QDate(2026, 3, 2), 2026, false};
    QList<Termin> writes;
    bool editing = false;
    ValueSource<Termin> source(
        [&row] { return row; },
        [&](const Termin &t) {
            // The object's save path: it refuses a title of one letter.
            if (t.titel.size() == 1)
                return false;
            writes << t;
            row = t;
            editing = true;
            return true;
        },
        [&editing] { return editing; },
        {{u"Titel"_s, member(&Termin::titel)},
         {u"Tag"_s, member(&Termin::tag)},
         {u"Fest"_s, member(&Termin::fest)},
         {u"Jahr"_s,
          {[](const Termin &t) { return t.jahr ? QVariant(t.jahr) : QVariant(); },
           [](Termin &t, const QVariant &v) { t.jahr = v.isValid() ? v.toInt() : 0; }}}});
    Form f;
    FieldBinder b(&source, &f.window);
    b.setDisabledWithoutRow(true);
    b.addRows(f.form, {{.caption = u"Titel:"_s, .key = u"Titel"_s, .live = true},
                       {u"Tag:"_s, u"Tag"_s, K::Date},
                       {u"fest"_s, u"Fest"_s, K::Bool},
                       {.caption = u"Jahr:"_s,
                        .key = u"Jahr"_s,
                        .kind = K::Combo,
                        .parse = [](const QString &t) -> std::optional<QVariant> {
                            bool ok = false;
                            const int y = t.toInt(&ok);
                            if (t.isEmpty())
                                return QVariant();
                            return ok && y > 1900 ? std::optional<QVariant>(y) : std::nullopt;
                        },
                        .refused = u"Bitte ein Jahr eingeben."_s}});
    auto *jahr = qobject_cast<QComboBox *>(b.widget(u"Jahr"_s));
    jahr->addItems({u"2025"_s, u"2026"_s, u"2027"_s});
    b.show();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QCOMPARE(line(b, u"Tag"_s)->text(), u"02.03.2026"_s);
    QCOMPARE(jahr->currentText(), u"2026"_s);

    // A live field writes the whole object at every key; one the object refuses is not kept.
    clickAndType(line(b, u"Titel"_s), u"Ball"_s);
    QCOMPARE(row->titel, u"Ball"_s);
    QCOMPARE(writes.size(), 3); // "B" was refused
    // A date typed with six digits lands as a date; a pick from the list and a click on the
    // check box are taken at once.
    clickAndType(line(b, u"Tag"_s), u"161126"_s);
    QVERIFY(VelmoTest::pickFromPopup(jahr, u"2027"_s));
    QCOMPARE(row->tag, QDate(2026, 11, 16));
    QCOMPARE(row->jahr, 2027);
    QTest::mouseClick(b.widget(u"Fest"_s), Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(row->fest);
    // A typed year the field refuses: its message, the old year back.
    jahr->setFocus();
    jahr->lineEdit()->selectAll();
    QTest::keyClicks(jahr, u"zwei"_s);
    QTest::keyClick(jahr, Qt::Key_Return);
    QCOMPARE(Msg::Test::shown(), QStringList{u"Bitte ein Jahr eingeben."_s});
    QCOMPARE(jahr->currentText(), u"2027"_s);
    QCOMPARE(row->jahr, 2027);
    // Emptied, the year is none.
    jahr->lineEdit()->selectAll();
    QTest::keyClick(jahr, Qt::Key_Delete);
    QVERIFY(b.takeOver());
    QCOMPARE(row->jahr, 0);

    // Without an object the fields are empty and cannot be typed into.
    row.reset();
    b.show();
    QVERIFY(line(b, u"Titel"_s)->text().isEmpty());
    QVERIFY(!b.widget(u"Titel"_s)->isEnabled());
}

// A time and a memo are written at every change (rules that hang on them see each step),
// so is a live date stepped with the keys, and takeOver also takes a field typed
// into while its window was not the active one.
void TestFieldBinder::timesNotesAndTakeOver() {
    Schicht row{QTime(8, 0), QDate(2026, 6, 10), QString(), u"Frueh"_s};
    ValueSource<Schicht> source([&row] { return std::optional<Schicht>(row); },
                                [&row](const Schicht &s) {
                                    row = s;
                                    return true;
                                },
                                [] { return true; },
                                {{u"Von"_s, member(&Schicht::von)},
                                 {u"Tag"_s, member(&Schicht::tag)},
                                 {u"Notiz"_s, member(&Schicht::notiz)},
                                 {u"Name"_s, member(&Schicht::name)}});
    Form f;
    FieldBinder b(&source, &f.window);
    b.addRows(f.form, {{u"von:"_s, u"Von"_s, K::Time},
                       {.caption = u"Tag:"_s, .key = u"Tag"_s, .kind = K::Date, .live = true},
                       {u"Notiz:"_s, u"Notiz"_s, K::Memo},
                       {u"Name:"_s, u"Name"_s},
                       {.caption = u"Text:"_s, .key = u"Text"_s, .kind = K::Rich}});
    QSignalSpy edited(&b, &FieldBinder::edited);
    b.show();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    auto *von = qobject_cast<TimeInput *>(b.widget(u"Von"_s));
    QVERIFY(von);
    QCOMPARE(von->time(), QTime(8, 0));
    QCOMPARE(von->text(), u"08:00"_s);

    von->setFocus();
    QTest::keyClick(von, Qt::Key_PageUp); // an hour
    QCOMPARE(row.von, QTime(9, 0));
    QCOMPARE(edited.last(), (QVariantList{u"Von"_s, true}));
    // Typed times in every form: the whole time as typed, taken over by the window's action.
    for (const auto &[typed, time] : {std::pair{u"04:20"_s, QTime(4, 20)}, std::pair{u"12:30"_s, QTime(12, 30)},
                                      std::pair{u"420"_s, QTime(4, 20)}, std::pair{u"0515"_s, QTime(5, 15)},
                                      std::pair{u"7:05"_s, QTime(7, 5)}}) {
        clickAndType(von, typed);
        QVERIFY(b.takeOver());
        QCOMPARE(row.von, time);
        QCOMPARE(von->text(), time.toString(u"HH:mm"_s));
    }
    // Typed after Pos1 into the shown time: the text as it stands is read, not a section.
    QTest::keyClick(von, Qt::Key_Home);
    QTest::keyClick(von, Qt::Key_Delete);
    QTest::keyClick(von, Qt::Key_Delete);
    QTest::keyClicks(von, u"12"_s);
    QVERIFY(b.takeOver());
    QCOMPARE(row.von, QTime(12, 5));
    // A time that does not exist: the field's message, the stored time back.
    clickAndType(von, u"25:00"_s);
    QVERIFY(!b.takeOver());
    QCOMPARE(Msg::Test::shown(), QStringList{Typed::timeMessage(u"25:00"_s, u"von"_s)});
    QCOMPARE(row.von, QTime(12, 5));
    QCOMPARE(von->text(), u"12:05"_s);
    Msg::Test::clear();
    QTest::keyClick(line(b, u"Tag"_s), Qt::Key_Down);
    QCOMPARE(row.tag, QDate(2026, 6, 9));
    auto *notiz = qobject_cast<QPlainTextEdit *>(b.widget(u"Notiz"_s));
    notiz->setFocus();
    QTest::keyClicks(notiz, u"Ab 9"_s);
    QCOMPARE(row.notiz, u"Ab 9"_s);
    QCOMPARE(notiz->toPlainText(), u"Ab 9"_s);
    // Links of a rich text open in their program.
    QVERIFY(qobject_cast<QTextBrowser *>(b.widget(u"Text"_s))->openExternalLinks());

    // Typed without the focus: the window takes it over all the same.
    QTest::keyClicks(line(b, u"Name"_s), u" und Spaet"_s);
    QCOMPARE(row.name, u"Frueh"_s);
    QVERIFY(b.takeOver());
    QCOMPARE(row.name, u"Frueh und Spaet"_s);
}

// Whatever is typed into a number field, only a number its column holds is stored: the
// rest gets the number message naming the field, and the stored value stays.
void TestFieldBinder::hostileNumbers() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    Db::run(db, u"INSERT INTO Personal (Personalnummer, Nachname, Stundenlohn, Zahl_der_Kinder, EmailPopPort, "
                "UrlaubsanspruchTage) VALUES (4, 'Adler', 12.5, 2, 110, 30)"_s);
    Dataset ds(db, u"Personal"_s);
    ds.setKeyColumns({u"Personalnummer"_s});
    ds.open();
    QVERIFY(ds.first());
    DatasetSource source(ds);
    Form f;
    FieldBinder b(&source, &f.window);
    // Places shown, none (whole numbers of a decimal column), a small-integer column, as many as needed.
    const QList<FieldBinder::Field> fields{{u"Stundenlohn:"_s, u"Stundenlohn"_s, K::Number, 2},
                                           {u"Kinder:"_s, u"Zahl_der_Kinder"_s, K::Number},
                                           {u"Pop Port:"_s, u"EmailPopPort"_s, K::Number},
                                           {u"Urlaubstage:"_s, u"UrlaubsanspruchTage"_s, K::Number, -1}};
    b.addRows(f.form, fields);
    QObject::connect(&ds, &Dataset::stateChanged, &b, [&b] { b.show(); });
    QObject::connect(f.save, &QToolButton::clicked, &ds, [&ds] { ds.post(); });
    b.show();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    const auto stored = [&db](const QString &column) {
        return Db::scalar(db, u"SELECT %1 FROM Personal WHERE Personalnummer = 4"_s.arg(column)).toDouble();
    };
    const QHash<QString, double> before{{u"Stundenlohn"_s, 12.5},
                                        {u"Zahl_der_Kinder"_s, 2},
                                        {u"EmailPopPort"_s, 110},
                                        {u"UrlaubsanspruchTage"_s, 30}};
    const QStringList hostile = VelmoTest::hostileNumberTexts();
    for (const FieldBinder::Field &field : fields) {
        QStringList texts = hostile;
        if (field.key == u"EmailPopPort"_s)
            texts << u"32768"_s << u"-32769"_s << u"70000"_s; // past a small integer
        if (field.decimals == 0)
            texts << u"2,5"_s;
        for (const QString &typed : texts) {
            Msg::Test::clear();
            QLineEdit *e = line(b, field.key);
            const QString shown = e->text();
            clickAndType(e, typed);
            QTest::mouseClick(f.save, Qt::LeftButton);
            const QString what = field.key + u": "_s + typed;
            QCOMPARE(Msg::Test::shown().size(), 1);
            const QString message = Msg::Test::shown().constFirst();
            QVERIFY2(message.contains(u'"' + typed + u'"') &&
                         message.contains(u"für \""_s + field.caption.chopped(1) + u'"'),
                     qPrintable(what + u" -> "_s + message));
            QCOMPARE(e->text(), shown);
            ds.cancel();
            QCOMPARE(stored(field.key), before.value(field.key));
        }
    }
    // What the columns hold is taken.
    Msg::Test::clear();
    clickAndType(line(b, u"EmailPopPort"_s), u"32.767"_s);
    clickAndType(line(b, u"Stundenlohn"_s), u"999.999.999.999,99"_s);
    QTest::mouseClick(f.save, Qt::LeftButton);
    QVERIFY(Msg::Test::shown().isEmpty());
    QCOMPARE(stored(u"EmailPopPort"_s), 32767.0);
    QCOMPARE(stored(u"Stundenlohn"_s), 999999999999.99);
}

QTEST_MAIN(TestFieldBinder)
#include "test_fieldbinder.moc"
