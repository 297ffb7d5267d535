#pragma once
// The planner's recurrence editor: pattern (daily, weekly on weekdays, monthly by day or
// by weekday, yearly), the end of the series and its exception dates.
#include "platform/recurrence.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class DateInput;
class QListWidget;
class QSpinBox;
class QStackedWidget;

class TRecurrenceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRecurrenceDialog(QWidget *parent = nullptr);
    // The rule shown; a new rule starts from the appointment's day.
    void setRule(const Recurrence::Rule &rule, const QDate &start);
    Recurrence::Rule rule() const;

    QComboBox *cmbMuster = nullptr;
    QSpinBox *spinIntervall = nullptr;
    QList<QCheckBox *> chkWochentage; // Monday ... Sunday
    QSpinBox *spinMonatstag = nullptr;
    QComboBox *cmbPosition = nullptr;
    QComboBox *cmbWochentag = nullptr;
    QSpinBox *spinMonat = nullptr;
    QButtonGroup *grpEnde = nullptr;
    QSpinBox *spinAnzahl = nullptr;
    DateInput *pickBis = nullptr;
    DateInput *pickAusnahme = nullptr;
    QListWidget *lstAusnahmen = nullptr;

private:
    void updatePages();
    QStackedWidget *m_pages = nullptr;
};
