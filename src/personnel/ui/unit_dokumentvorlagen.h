#pragma once
// The registry of document templates "Dokumentvorlagen": number, name and file of each
// Word or Excel template that the employee record offers.
#include "personnel/ui/stammliste.h"

#include <memory>

class DatasetSource;
class FieldBinder;
class QLineEdit;

class TDokumentvorlagen : public TStammliste {
    Q_OBJECT
public:
    explicit TDokumentvorlagen(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TDokumentvorlagen() override;
    QLineEdit *edit(const QString &field) const;
    // The file dialog's choice for the current row; the row is stored at once.
    void dateiWaehlen(const QString &file);

private:
    void showCurrent();
    std::unique_ptr<DatasetSource> m_source;
    FieldBinder *m_fields = nullptr;
    QLineEdit *m_nr;
    QLineEdit *m_name;
    QLineEdit *m_pfad;
};
