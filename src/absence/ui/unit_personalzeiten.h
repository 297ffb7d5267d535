#pragma once
// Absences and overtime of one employee (window "PersonalZeiten").
#include "data/connectionuser.h"
#include "absence/absence_dataset.h"
#include "base/fieldsource.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QToolButton;
class DBGrid;
class FieldBinder;
class ListCombo;
class MultiMonthPlanner;

class TPersonalZeiten : public QWidget {
    Q_OBJECT
public:
    explicit TPersonalZeiten(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TPersonalZeiten() override;

    // The shared connection; an empty one while it is closed.
    void setDatabase(const QSqlDatabase &db);

    // Makes the employee current; false when it is not in the list or a pending edit
    // was refused (the edit then stays).
    bool locate(int personalnummer);
    int currentPersonalnummer() const;

    Dataset *fehlzeiten() const { return m_fehlzeiten; }
    Dataset *ueberstunden() const { return m_ueberstunden; }
    MultiMonthPlanner *yearView() const { return m_planner; }

    // The actions of the window, callable as the buttons are.
    bool postFehlzeit();
    bool newFehlzeit();
    bool newUeberstunde();
    bool postUeberstunde();
    void exportUeberstunden();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void buildUi();
    // Opens the lists and makes the first employee current (every showing); keepShown
    // (after a reconnect) stays on the employee shown while he still exists.
    void openLists(bool keepShown = false);
    QWidget *buildFehlzeitenPage();
    // The fields of the current absence as a table for the binder, and their places.
    QGridLayout *buildFehlzeitForm(QWidget *page);
    QWidget *buildUeberstundenPage();
    QToolButton *toolButton(QWidget *parent, const QString &text, const QString &hint, const char *name);
    void fillSearchList(QComboBox *combo, bool nurAktive);
    void searchChosen(QComboBox *combo, QComboBox *other, bool nurAktive);
    bool switchEmployee(int index);
    void refreshHeader();
    void refreshFields();
    void refreshResturlaub();
    void refreshPlanner();
    void refreshSumme();
    // Changes the current absence as an action does (not a typed field).
    void changeFehlzeit(const std::function<void(Absence::Fehlzeit &)> &change);
    // A field of the absence was left: the end date follows the start, a changed end saves.
    void fieldLeft(const QString &key, bool changed);
    void gridRowChanged(int sourceRow);
    bool moveAbsence(const QVariant &id, const QDate &start, const QDate &end);
    void deleteFehlzeit();
    void deleteUeberstunde();
    // A typed or picked absence type: refused silently when it is not in the list.
    bool typeChosen(const QString &typed);

    ConnectionRef m_db;
    // Made anew for every connection; the grids follow their models.
    void makeDatasets();
    Absence::Fehlzeit currentFehlzeit() const;
    void closeDatasets();
    Dataset *m_fehlzeiten = nullptr;
    Dataset *m_ueberstunden = nullptr;
    QList<Absence::MitarbeiterZeile> m_personal; // querypersonal
    int m_personalIndex = -1;
    QList<Absence::FehlartInfo> m_fehlarten;
    bool m_refreshing = false;

    QLineEdit *m_edtPersonalnummer = nullptr;
    QLineEdit *m_edtNachname = nullptr;
    QLineEdit *m_edtVorname = nullptr;
    ListCombo *m_sucheAlle = nullptr;
    ListCombo *m_sucheAktiv = nullptr;
    QList<Absence::MitarbeiterZeile> m_sucheAlleListe;
    QList<Absence::MitarbeiterZeile> m_sucheAktivListe;
    QTabWidget *m_pages = nullptr;

    // The fields of the current absence, bound to its value with the booking rule.
    std::unique_ptr<ValueSource<Absence::Fehlzeit>> m_source;
    FieldBinder *m_fields = nullptr;
    QComboBox *m_fehlart = nullptr;
    QComboBox *m_status = nullptr;
    QLineEdit *m_summeUeberstunden = nullptr;
    DBGrid *m_gridFehlzeiten = nullptr;
    DBGrid *m_gridResturlaub = nullptr;
    QStandardItemModel *m_resturlaubModel = nullptr;
    QStandardItemModel *m_summe = nullptr; // querysumme: S1, the shown employee's overtime
    QLabel *m_footerResturlaub = nullptr;
    QSpinBox *m_yearField = nullptr;
    MultiMonthPlanner *m_planner = nullptr;
    DBGrid *m_gridUeberstunden = nullptr;
    QLabel *m_footerUeberstunden = nullptr;
};
