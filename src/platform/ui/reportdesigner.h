#pragma once
// The template editor: the XML text of a template with its errors by line and a live
// preview on the bound data.
#include "platform/reportengine.h"

#include <QDialog>
#include <functional>

class QListWidget;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QTimer;

namespace Report {

class DesignerDialog : public QDialog {
    Q_OBJECT
public:
    using PrepareFn = std::function<PreparedReport(const Template &)>;
    using SaveFn = std::function<bool(const QByteArray &xml, QString *error)>;
    DesignerDialog(const QString &fileName, const QByteArray &xml, PrepareFn prepare, SaveFn save,
                   QWidget *parent = nullptr);
    ~DesignerDialog() override;

    QPlainTextEdit *editor() const { return m_editor; }
    QListWidget *messages() const { return m_messages; }
    QPrintPreviewWidget *preview() const { return m_preview; }
    const PreparedReport &report() const { return m_report; }
    bool isModified() const;
    // Parses the text, lists its errors and refreshes the preview when it is sound.
    void refresh();
    bool save();

public slots:
    void reject() override;

private:
    QString m_fileName;
    PrepareFn m_prepare;
    SaveFn m_save;
    PreparedReport m_report;
    QPrinter *m_printer;
    QPlainTextEdit *m_editor;
    QListWidget *m_messages;
    QPrintPreviewWidget *m_preview;
    QTimer *m_timer;
    QList<int> m_lines;
};

} // namespace Report
