#pragma once
// The working-time recording window "Zeiterfassung": day records and absences of one
// employee, the frame of the payroll evaluations, the time-clock and break settings,
// the signed-in employees and the evaluation of the time-clock scans.
#include "data/connectionuser.h"
#include "absence/absencerules.h"
#include "absence/fehlzeitenstore.h"

#include <QSqlDatabase>
#include <QWidget>
#include <memory>

class Dataset;
class FieldBinder;
class FieldSource;
class DBGrid;
class QCheckBox;
class QComboBox;
class QStandardItemModel;
class DateInput;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TimeInput;
class QToolButton;
class QBoxLayout;
class Personalauswertungen;

class TZeiterfassung : public QWidget {
    Q_OBJECT
public:
    explicit TZeiterfassung(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TZeiterfassung() override;
    // The window of the run: made on first use, kept afterwards.
    static TZeiterfassung *instance();

    // Page indices of AdvPageControl1.
    enum Page { PagePersonalzeiten, PageFehlzeiten, PageAuswertungen, PageEinstellungen, PageAngemeldete, PageAuswertung };

    // The chosen employee (the current row of the employee list), -1 without one.
    int currentPersonalnummer() const;
    // Makes an employee the chosen one and reloads the page's rows; false when unknown
    // or a pending day record was refused.
    bool locate(int personalnummer);

    QTabWidget *pages() const { return m_pages; }
    QTabWidget *auswertungPages() const { return m_subPages; }
    Dataset *personalzeiten() const { return m_personalzeiten; }
    Dataset *fehlzeiten() const { return m_fehlzeiten; }
    Dataset *pausen() const { return m_pausen; }
    Dataset *angemeldete() const { return m_angemeldete; }
    Dataset *angemeldetEinzel() const { return m_angemeldetEinzel; }
    Dataset *tageAuswertung() const { return m_awze1; }
    Dataset *scansAuswertung() const { return m_awze2; }
    Dataset *barcodes() const { return m_zeitenSys; }
    Personalauswertungen *auswertungen() const { return m_auswertungen; }

    // The period and the "ALLE Mitarbeiter" choice of the evaluations.
    QDate datumVon() const;
    QDate datumBis() const;
    bool alleMitarbeiter() const;

    // The operations behind the buttons.
    void AdvPageControl1Change();
    void Button5Click();  // "Datenüberprüfung"
    void Button2Click();  // "alle berechnen"
    void btnAuswertenClick();
    void Button6Click();  // "Abmeldung nachtragen"
    void btnAngemeldeteClick();
    void btnProtokolleClick();
    bool isEvaluating() const { return m_evaluating; }

signals:
    // The evaluation of the chosen sub-page of "Personalauswertungen" is due (a change of
    // the page, the period, the employee or "ALLE Mitarbeiter").
    void auswertungAngefordert(int subPage);

protected:
    void showEvent(QShowEvent *e) override;
    // Reads the settings, lists and the current page anew; on showing and after a reconnect.
    void load();
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void makeDatasets();
    void buildUi();
    QWidget *buildPersonalzeitenPage();
    QWidget *buildFehlzeitenPage();
    QWidget *buildAuswertungenPage();
    QWidget *buildEinstellungenPage();
    QWidget *buildAngemeldetePage();
    QWidget *buildAuswertungPage();
    QWidget *employeeHeader(QWidget *page, int index);
    QComboBox *employeeCombo(QWidget *page, const char *name, bool byNumber);
    QBoxLayout *recordBar(QWidget *page, Dataset *ds, DBGrid *grid, const QString &prefix, bool editing);
    void fillCombo(QComboBox *combo);
    void fillCombos();
    void comboChosen(QComboBox *combo);
    bool switchEmployee(int index);
    void refreshHeaders();
    void personalzeitenbearbeitung();
    void fehlzeitenbearbeitung();
    void loadAwze2();
    void loadAngemeldetEinzel();
    void openSignedIn(const QDate &protocolDay);
    void rebuildAwze1();
    void requestAuswertung();
    void readSettings();
    void writeSettings();
    bool postPending();

    ConnectionRef m_db;
    QList<Absence::MitarbeiterZeile> m_personal; // querypersonal
    int m_personalIndex = -1;
    QList<Absence::MitarbeiterZeile> m_aktive; // querypersonalauswahlaktive
    QList<Absence::FehlartInfo> m_fehlarten;
    bool m_evaluating = false;
    bool m_showing = false;

    Dataset *m_personalzeiten = nullptr;
    Dataset *m_fehlzeiten = nullptr;
    Dataset *m_pausen = nullptr;
    Dataset *m_zeitenSys = nullptr;
    Dataset *m_angemeldete = nullptr;
    Dataset *m_angemeldetEinzel = nullptr;
    Dataset *m_awze1 = nullptr;
    Dataset *m_awze2 = nullptr;

    QTabWidget *m_pages = nullptr;
    QTabWidget *m_subPages = nullptr;
    Personalauswertungen *m_auswertungen = nullptr;
    std::unique_ptr<FieldSource> m_chosen;     // the chosen employee
    QList<FieldBinder *> m_headers;            // its number, surname, first name on pages 0 and 1
    std::unique_ptr<FieldSource> m_zeitenSysSource;
    FieldBinder *m_barcodes = nullptr;         // the special cards' barcodes
    QList<QComboBox *> m_combos;
    // The chooser lists' rows, one model by name and one by number shared by the combos.
    QStandardItemModel *m_comboModels[2] = {nullptr, nullptr};
    DateInput *m_datumVon = nullptr;
    DateInput *m_datumBis = nullptr;
    QCheckBox *m_alle = nullptr;
    DateInput *m_datumProtokoll = nullptr;
    TimeInput *m_abmeldezeit = nullptr;
    QPushButton *m_btnAuswerten = nullptr;
    QPushButton *m_btnBeenden = nullptr;
};


