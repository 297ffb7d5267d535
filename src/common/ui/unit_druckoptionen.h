#pragma once
// Print options of a report: originals and copies with their counts, imprint texts and
// printers (kept by name).
#include "common/berichte.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TDruckOptionen : public QDialog {
    Q_OBJECT
public:
    TDruckOptionen(const QString &bericht, const TGF::Berichtsettings &werte, QWidget *parent = nullptr);
    TGF::Berichtsettings werte() const;

    QSpinBox *edtAnzahlOriginale;
    QSpinBox *edtAnzahlKopien;
    QLineEdit *edtTextOriginale;
    QLineEdit *edtTextKopien;
    QToolButton *btnDruckerOriginale;
    QToolButton *btnDruckerKopien;
    QLabel *lblDruckerOriginale;
    QLabel *lblDruckerKopien;
    QPushButton *btnok;
    QPushButton *btnabbrechen;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void druckerWaehlen(QString *drucker);
    void anzeigen();
    QString m_druckerOriginale;
    QString m_druckerKopien;
};
