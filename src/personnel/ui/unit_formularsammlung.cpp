/*
 * A window that shows the files of the forms folder as icons through a read-only QFileSystemModel.
 * Every action works on a file path: selectedFile supplies the chosen path, and the
 * Employee::FormCollection functions change the disk. No method refreshes the model;
 * QFileSystemModel picks up changes by watching the folder. The folder is read again at each show,
 * and the label both displays the path and is what folder() returns.
 */
#include "personnel/ui/unit_formularsammlung.h"

#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "personnel/formularsammlung.h"

#include <QAction>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>


TFormularSammlung::TFormularSammlung(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormularSammlung"));
    setWindowTitle(QStringLiteral("Formularsammlung"));
    auto *lay = new QVBoxLayout(this);

    labelformularpfad = new QLabel(Employee::FormCollection::folder(), this);
    labelformularpfad->setObjectName(QStringLiteral("labelformularpfad"));
    labelformularpfad->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(labelformularpfad);

    m_model = new QFileSystemModel(this);
    // Hidden entries are listed too, and NoDotAndDotDot keeps . and .. out.
    m_model->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The model is read-only, so renaming and deleting go through FormCollection, never through
    // in-place editing.
    m_model->setReadOnly(true);
    JamShellList1 = new QListView(this);
    JamShellList1->setObjectName(QStringLiteral("JamShellList1"));
    JamShellList1->setViewMode(QListView::IconMode);
    JamShellList1->setResizeMode(QListView::Adjust);
    JamShellList1->setMovement(QListView::Static);
    JamShellList1->setWordWrap(true);
    JamShellList1->setGridSize(QSize(120, 80));
    JamShellList1->setSelectionMode(QAbstractItemView::SingleSelection);
    JamShellList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JamShellList1->setModel(m_model);
    JamShellList1->setAcceptDrops(true);
    // Drag events arrive at the viewport. The filter installed there consumes them, so the view's
    // own drop handling never sees them.
    JamShellList1->viewport()->setAcceptDrops(true);
    JamShellList1->setDropIndicatorShown(false);
    JamShellList1->viewport()->installEventFilter(this);
    // The viewport filter handles drag and drop; the filter on the view handles Delete and F2.
    JamShellList1->installEventFilter(this);
    lay->addWidget(JamShellList1, 1);
    // activated fires on double-click or Enter, depending on the platform style.
    connect(JamShellList1, &QListView::activated, this, [this] { openSelected(); });

    // ActionsContextMenu shows the actions added to the list as its right-click menu.
    JamShellList1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto addAction = [this](const char *name, const QString &text, void (TFormularSammlung::*slot)()) {
        auto *a = new QAction(text, JamShellList1);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        JamShellList1->addAction(a);
    };
    addAction("actOeffnen", QStringLiteral("Öffnen"), &TFormularSammlung::openSelected);
    addAction("actUmbenennen", QStringLiteral("Umbenennen"), &TFormularSammlung::renameSelected);
    addAction("actKopieren", QStringLiteral("Kopieren"), &TFormularSammlung::copySelected);
    addAction("actLoeschen", QStringLiteral("Löschen"), &TFormularSammlung::deleteSelected);

    auto *buttons = new QHBoxLayout;
    auto *explorer = new QPushButton(QStringLiteral("Explorer öffnen"), this);
    explorer->setObjectName(QStringLiteral("btnExplorer"));
    auto *close = new QPushButton(QStringLiteral("Fenster schliessen"), this);
    close->setObjectName(QStringLiteral("btnSchliessen"));
    buttons->addWidget(explorer);
    buttons->addStretch(1);
    buttons->addWidget(close);
    lay->addLayout(buttons);
    connect(explorer, &QPushButton::clicked, this, &TFormularSammlung::openExplorer);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    resize(640, 460);
    // the geometry is kept for all users of this workstation alike
    TGF::translation(this);
}

QString TFormularSammlung::folder() const {
    return labelformularpfad->text();
}

void TFormularSammlung::showEvent(QShowEvent *e) {
    labelformularpfad->setText(Employee::FormCollection::folder());
    // setRootPath starts watching the folder and returns its index, which becomes the view's root.
    // Reading the folder at each show lets a changed folder setting take effect.
    JamShellList1->setRootIndex(m_model->setRootPath(folder()));
    QWidget::showEvent(e);
}

void TFormularSammlung::closeEvent(QCloseEvent *e) {
    TGF::saveGeometry(this);
    QWidget::closeEvent(e);
}

QString TFormularSammlung::selectedFile() const {
    const QModelIndex i = JamShellList1->currentIndex();
    // The current index alone is not enough, because it can stay set while nothing is selected. In
    // that case the result is empty and the open, rename, copy and delete actions do nothing.
    if (!i.isValid() || !JamShellList1->selectionModel()->isSelected(i))
        return {};
    return m_model->filePath(i);
}

void TFormularSammlung::openSelected() {
    const QString f = selectedFile();
    if (!f.isEmpty())
        Msg::openFile(this, f,
                      QStringLiteral("Die Datei %1 konnte nicht geöffnet werden.").arg(QFileInfo(f).fileName()));
}

void TFormularSammlung::renameSelected() {
    const QString f = selectedFile();
    if (f.isEmpty())
        return;
    QString name = QFileInfo(f).fileName();
    // The dialog is prefilled with the current file name.
    if (!Msg::getText(this, QStringLiteral("Umbenennen"), QStringLiteral("Neuer Dateiname:"), &name))
        return;
    QString error;
    if (!Employee::FormCollection::rename(f, name, &error))
        Msg::error(this, error);
}

void TFormularSammlung::copySelected() {
    const QString f = selectedFile();
    if (f.isEmpty())
        return;
    QString error;
    // An empty result from copyInto means failure, with the reason in error. The copy goes into
    // the same folder the file is already in.
    if (Employee::FormCollection::copyInto(f, folder(), &error).isEmpty())
        Msg::error(this, error);
}

void TFormularSammlung::deleteSelected() {
    const QString f = selectedFile();
    if (f.isEmpty())
        return;
    // No is the default button, so Enter alone does not move the file to the trash.
    if (!Msg::question(this, QStringLiteral("Die Datei \"%1\" in den Papierkorb verschieben?").arg(QFileInfo(f).fileName()),
                       QString(), QMessageBox::No))
        return;
    QString error;
    if (!Employee::FormCollection::moveToTrash(f, &error))
        Msg::error(this, error);
}

void TFormularSammlung::dropFiles(const QList<QUrl> &urls) {
    QStringList problems;
    for (const QUrl &url : urls) {
        // Non-local URLs are skipped silently. Failures for the other files are collected into one
        // message rather than one box per file.
        if (!url.isLocalFile())
            continue;
        QString error;
        if (Employee::FormCollection::copyInto(url.toLocalFile(), folder(), &error).isEmpty())
            problems << error;
    }
    if (!problems.isEmpty())
        Msg::error(this, problems.join(QLatin1Char('\n')));
}

void TFormularSammlung::openExplorer() {
    Msg::openFile(this, folder(), QStringLiteral("Der Ordner %1 konnte nicht geöffnet werden.").arg(folder()));
}

bool TFormularSammlung::eventFilter(QObject *watched, QEvent *e) {
    if (watched == JamShellList1->viewport() &&
        (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop)) {
        // All three drag event types derive from QDropEvent, so the cast holds.
        auto *drop = static_cast<QDropEvent *>(e);
        // Drags that carry no URLs are refused, so the cursor shows no drop.
        if (!drop->mimeData()->hasUrls()) {
            drop->ignore();
            return true;
        }
        // CopyAction tells the drag source the files are copied, not moved.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (e->type() == QEvent::Drop)
            dropFiles(drop->mimeData()->urls());
        return true;
    }
    // Delete moves the file to the trash after asking, and F2 renames it. Both keys are consumed
    // so the view does not act on them.
    if (watched == JamShellList1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete) {
            deleteSelected();
            return true;
        }
        if (key == Qt::Key_F2) {
            renameSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
