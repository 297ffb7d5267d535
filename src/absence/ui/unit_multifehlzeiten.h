#pragma once
// One absence for a set of employees (window "MultiFehlzeiten"), and the yearly vacation
// entitlement for a set of employees (window "EinbuchungUrlaub").
#include "data/connectionuser.h"
#include "absence/buchungen.h"

#include <QDialog>
#include <QHash>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class DateInput;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class ListMover;

// What both booking windows share: the heading, the list mover, the booking button,
// "Fenster schliessen" and the progress bar.
class TBuchungsfenster : public QDialog {
    Q_OBJECT
public:
    ListMover *mover() const { return m_mover; }
    QPushButton *bookButton() const { return m_book; }

protected:
    TBuchungsfenster(const QSqlDatabase &db, const QString &name, const QString &title, QWidget *parent);
    // Lays out heading, the window's own fields and the lists.
    void build(const QString &heading, QWidget *fields, const QStringList &columns,
               const QString &candidateTitle, const QString &chosenTitle);
    // Runs a booking with the button off, the hourglass and the progress bar; a database
    // failure is shown and books nobody. True when it was written.
    bool runBooking(int count, const std::function<void(const Absence::Fortschritt &)> &book);
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;
    virtual void book() = 0;

    ConnectionRef m_db;
    ListMover *m_mover = nullptr;
    QPushButton *m_book = nullptr;
    QProgressBar *m_progress = nullptr;
};

class TMultiFehlzeiten : public TBuchungsfenster {
    Q_OBJECT
public:
    explicit TMultiFehlzeiten(const QSqlDatabase &db, QWidget *parent = nullptr);

protected:
    void book() override;

private:
    void typeChosen();
    void resetDeduction();
    void showCount(const Absence::MultiCount &count);
    QList<Absence::FehlartInfo> m_types; // queryFehlarten
    QHash<int, Absence::Mitarbeiter> m_personal;
    DateInput *m_von = nullptr;
    DateInput *m_bis = nullptr;
    QComboBox *m_fehlart = nullptr;
    QCheckBox *m_urlaubsberechnung = nullptr;
    QLineEdit *m_tage = nullptr;
    QLineEdit *m_werktage = nullptr;
    QLineEdit *m_freitage = nullptr;
    QLineEdit *m_berechnet = nullptr;
    QLineEdit *m_abzug = nullptr;
    QSpinBox *m_jahr = nullptr;
    QCheckBox *m_zuschlag = nullptr;
    DateInput *m_zuschlagDatum = nullptr;
    bool m_abzugTyped = false; // the deduction was typed, not computed
};

class TEinbuchungUrlaub : public TBuchungsfenster {
    Q_OBJECT
public:
    explicit TEinbuchungUrlaub(const QSqlDatabase &db, QWidget *parent = nullptr);

protected:
    void book() override;

private:
    QHash<int, Absence::AnspruchKandidat> m_kandidaten;
    QDate m_datum; // the booking date shown
    QLabel *m_label2 = nullptr;
};
