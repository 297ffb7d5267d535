#pragma once
// The forms folder: the files of "Formulare" below the data root as tiles. Double-click or
// Enter opens a file in its program; the context menu renames, copies and deletes (to the
// trash); files dropped onto the list are copied into the folder.
#include <QWidget>
#include <functional>

class QFileSystemModel;
class QLabel;
class QListView;
class QUrl;

class TFormularSammlung : public QWidget {
    Q_OBJECT
public:
    explicit TFormularSammlung(QWidget *parent = nullptr);

    QString folder() const;
    // The selected file, or empty.
    QString selectedFile() const;
    void openSelected();
    void renameSelected();
    void copySelected();
    void deleteSelected();
    // Copies dropped files into the folder; a name taken gets " (2)", ... added.
    void dropFiles(const QList<QUrl> &urls);
    void openExplorer();

    QLabel *labelformularpfad = nullptr;
    QListView *JamShellList1 = nullptr;
    QFileSystemModel *m_model = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
};
