#pragma once
// "ScanToPDF": scans up to ten pages through SANE, shows them, mirrors a page or stores it
// as JPEG, and makes one PDF of the pages (report "PDFmehrseitig") in the employee's
// archive. One instance for the run; closing only hides it.
#include "data/connectionuser.h"
#include "platform/sanescanner.h"

#include <QImage>
#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QTimer;
class QToolBar;

class TScanToPDF : public QWidget {
    Q_OBJECT
public:
    explicit TScanToPDF(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TScanToPDF() override;

    static TScanToPDF *instance(const QSqlDatabase &db);
    // Shows the window for an employee (context "Mitarbeiter"), the target folder
    // read from `zielordner` whenever a file is stored.
    static TScanToPDF *showFor(const QSqlDatabase &db, std::function<QString()> zielordner);

    QAction *action(const QString &objectName) const;
    QComboBox *ListSources() const { return m_sources; }
    QLabel *Label1() const { return m_label1; }
    QLineEdit *edtdateiname() const { return m_dateiname; }
    QPushButton *pageButton(int k) const { return m_pages.value(k - 1); }
    QImage shownImage() const { return m_image; }
    int pageCount() const { return m_seiten; }
    bool scanning() const { return m_thread != nullptr; }
    void setZielordner(std::function<QString()> f) { m_zielordner = std::move(f); }

    // Starts a new series (old pages removed) with the first page.
    void scannen();
    // Asks the device settings and reads one page on the worker thread.
    void seiteScannen();
    // Takes a page that was read (also for tests without a scanner).
    void seiteErhalten(const QImage &image, const QString &error);
    void pdfErstellen();
    void jpegSpeichern();
    void spiegeln(bool vertikal);
    void seiteZeigen(const QString &file);
    void seitenKnoepfe();

signals:
    void seiteGelesen(int k);
    void scanBeendet();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void geraeteSuchen();
    bool einstellungenFragen(Sane::Settings *s);
    QString zielordner() const;
    void bildAnzeigen();

    ConnectionRef m_db;
    std::function<QString()> m_zielordner;
    QToolBar *m_bar;
    QAction *m_scan;
    QComboBox *m_sources;
    QLineEdit *m_dateiname;
    QLineEdit *m_zielordnerEdit;
    QLabel *m_label1;
    QLabel *m_status;
    QLabel *m_view;
    QList<QPushButton *> m_pages;
    QTimer *m_timer1;
    QImage m_image;
    int m_seiten = 0;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QList<Sane::Device> m_devices;
    bool m_devicesSearched = false;
    Sane::Settings m_last;
};
