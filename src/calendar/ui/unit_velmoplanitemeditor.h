#pragma once
// The dialog every appointment of the day planner is edited in: times with their rules,
// subject, notes, reminder, all-day flag, shape, colour, kind and recurrence. The
// customer number and object reference are carried unchanged.
#include "platform/planneritem.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class DateInput;
class FieldBinder;
class FieldSource;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TimeInput;
class QToolButton;

class TVelmoPlanItemEditor : public QDialog {
    Q_OBJECT
public:
    explicit TVelmoPlanItemEditor(QWidget *parent = nullptr);
    ~TVelmoPlanItemEditor() override;

    void ItemToForm(const PlannerItem &item);
    void FormToItem(PlannerItem &item) const;
    void UpdateControls();
    void UpdateWarning();

    QDateTime startTime() const;
    QDateTime endTime() const;
    QString recurrency() const { return m_item.recurrency; }

    // One edit: fills the dialog, shows it and writes it back on OK. True on OK. With
    // typing, the notes take the focus with the cursor after their text, so the letters
    // typed next go on there.
    // With `save`, OK stores through it and the dialog stays open with what was typed when
    // it answers false (a save refused because another workstation changed the row).
    static bool edit(QWidget *parent, PlannerItem &item, bool typing = false,
                     const std::function<bool(const PlannerItem &)> &save = {});

    DateInput *StartDateDateTimePicker = nullptr;
    TimeInput *StartTimeDateTimePicker = nullptr;
    DateInput *EndDateDateTimePicker = nullptr;
    TimeInput *EndTimeDateTimePicker = nullptr;
    QLineEdit *SubjectEdit = nullptr;
    QPlainTextEdit *NotesMemo = nullptr;
    QCheckBox *ReminderCheckBox = nullptr;
    TimeInput *ReminderDateTimePicker = nullptr;
    QCheckBox *checkAllDayEvent = nullptr;
    QComboBox *ShapeComboBox = nullptr;
    QPushButton *BaseColorPanel = nullptr;
    QLabel *lblArt = nullptr;
    QToolButton *btn3set = nullptr;
    QLabel *lblTag = nullptr;
    QLabel *lblURL = nullptr;
    QLabel *lblAttach = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QLabel *lblSerie = nullptr;
    QLabel *WarningPanel = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancBtn = nullptr;

protected:
    void accept() override;
    void done(int r) override;

private:
    void setKind(int kind);
    void startTimeChanged();
    void endTimeChanged();
    void editRecurrence();
    void saveGeometryIni() const;
    void restoreGeometryIni();
    PlannerItem m_item;  // the values as edited
    std::function<bool(const PlannerItem &)> m_save;
    int m_lead = 15;     // the loaded lead in minutes, kept when the picker cannot show it
    std::unique_ptr<FieldSource> m_source;
    FieldBinder *m_fields = nullptr;
};
