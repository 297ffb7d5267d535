/*
 * Provides the security dialogs: login, changing one's own password, setting a password, user and
 * group administration, and the rights of a window's actions. Every database call goes through
 * guarded, which shows a Db::Error as a message and reports false, so a failed step leaves the
 * dialog open. The administration dialogs fill their lists from Security queries and select a row.
 * The selection signal then fills the side panel, and saving writes through Security and reloads.
 * Passwords set by an administrator go through TPasswortSetzenDlg, whose accept refuses empty,
 * mismatched or rejected passwords.
 */
#include "common/ui/securitydialogs.h"

#include "common/security.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "data/db.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The accept button is the default, so Return in a line edit accepts. The roles are wired through
// the virtual QDialog::accept, so a subclass's accept override runs and can keep the dialog open.
QDialogButtonBox *buttons(QDialog *dlg, const QString &ok, const QString &cancel) {
    auto *box = new QDialogButtonBox(dlg);
    box->addButton(ok, QDialogButtonBox::AcceptRole)->setDefault(true);
    box->addButton(cancel, QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return box;
}

QLineEdit *passwordEdit(QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    // Every password field made here takes at most 100 characters.
    e->setMaxLength(100);
    return e;
}

// Runs a database change; a failure is shown and reported as false.
template <typename Fn> bool guarded(QWidget *parent, Fn fn) {
    try {
        fn();
        return true;
    } catch (const Db::Error &e) {
        Msg::error(parent, e.message());
        return false;
    }
}
} // namespace

// --- login ----------------------------------------------------------------------------

TLoginDlg::TLoginDlg(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("uilLoginDlg1"));
    setWindowTitle(QStringLiteral("Benutzeranmeldung"));
    auto *form = new QFormLayout;
    edtUser = new QLineEdit(this);
    edtUser->setObjectName(QStringLiteral("edtBenutzername"));
    edtUser->setMaxLength(50);
    edtPassword = passwordEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPasswort"));
    form->addRow(QStringLiteral("Benutzername:"), edtUser);
    form->addRow(QStringLiteral("Passwort:"), edtPassword);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons(this, QStringLiteral("Login"), QStringLiteral("Abbrechen")));
}

void TLoginDlg::setUserName(const QString &name) {
    // The focus goes to the password when a name is given, else to the name field.
    edtUser->setText(name);
    (name.isEmpty() ? edtUser : edtPassword)->setFocus();
}

QString TLoginDlg::userName() const {
    // Surrounding blanks are dropped from the name. The password is returned exactly as typed.
    return edtUser->text().trimmed();
}
QString TLoginDlg::password() const {
    return edtPassword->text();
}

bool TLoginDlg::execute() {
    return exec() == QDialog::Accepted;
}

// --- password change ------------------------------------------------------------------

TChangePasswordDlg::TChangePasswordDlg(const QSqlDatabase &db, int personalnummer, QWidget *parent)
    : QDialog(parent), m_db(db), m_personalnummer(personalnummer) {
    setObjectName(QStringLiteral("uilChangePasswordDlg1"));
    setWindowTitle(QStringLiteral("Passwortänderung"));
    edtCurrent = passwordEdit(this);
    edtNew = passwordEdit(this);
    edtConfirm = passwordEdit(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Derzeitiges Passwort:"), edtCurrent);
    form->addRow(QStringLiteral("&Neues Passwort:"), edtNew);
    form->addRow(QStringLiteral("&Passwort bestätigen:"), edtConfirm);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons(this, QStringLiteral("OK"), QStringLiteral("Abbrechen")));
}

void TChangePasswordDlg::accept() {
    // The initial value is never shown: if the call throws, the method returns before using it.
    Security::ChangeResult r = Security::ChangeResult::WrongCurrent;
    // changePassword gets all three fields and decides the outcome itself. Its message is shown
    // for every result, and the dialog closes only on Ok, so a wrong current password or a
    // mismatch lets the user try again.
    if (!guarded(this, [&] {
            r = Security::changePassword(m_db, m_personalnummer, edtCurrent->text(), edtNew->text(),
                                         edtConfirm->text());
        }))
        return;
    Msg::information(this, Security::changeMessage(r));
    if (r == Security::ChangeResult::Ok)
        QDialog::accept();
}

// --- setting a password ---------------------------------------------------------------

TPasswortSetzenDlg::TPasswortSetzenDlg(const QString &hint, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasswortSetzen"));
    setWindowTitle(QStringLiteral("Passwort setzen"));
    edtNew = passwordEdit(this);
    edtNew->setObjectName(QStringLiteral("edtNeuesPasswort"));
    edtConfirm = passwordEdit(this);
    edtConfirm->setObjectName(QStringLiteral("edtPasswortBestaetigen"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Neues Passwort:"), edtNew);
    form->addRow(QStringLiteral("&Passwort bestätigen:"), edtConfirm);
    auto *lay = new QVBoxLayout(this);
    auto *text = new QLabel(hint, this);
    text->setWordWrap(true);
    lay->addWidget(text);
    lay->addLayout(form);
    lay->addWidget(buttons(this, QStringLiteral("OK"), QStringLiteral("Abbrechen")));
}

QString TPasswortSetzenDlg::ask(QWidget *parent, const QString &hint) {
    TPasswortSetzenDlg dlg(hint, parent);
    // A cancelled dialog gives an empty string. Since accept refuses an empty password, an empty
    // result always means no password was chosen.
    return dlg.exec() == QDialog::Accepted ? dlg.edtNew->text() : QString();
}

void TPasswortSetzenDlg::accept() {
    // The checks run in order: empty, then mismatch, then Security::passwordProblem. The first
    // problem found is shown and the dialog stays open.
    if (edtNew->text().isEmpty()) {
        Msg::information(this, Security::changeMessage(Security::ChangeResult::Empty));
        return;
    }
    if (edtNew->text() != edtConfirm->text()) {
        Msg::information(this, Security::changeMessage(Security::ChangeResult::Mismatch));
        return;
    }
    if (const QString problem = Security::passwordProblem(edtNew->text()); !problem.isEmpty()) {
        Msg::information(this, problem);
        return;
    }
    QDialog::accept();
}

// --- users and groups -----------------------------------------------------------------

TBenutzerverwaltung::TBenutzerverwaltung(const QSqlDatabase &db, QWidget *parent)
    : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("Benutzerverwaltung"));
    setWindowTitle(QStringLiteral("Benutzerverwaltung"));
    auto *tabs = new QTabWidget(this);

    auto *userPage = new QWidget(tabs);
    auto *userLay = new QHBoxLayout(userPage);
    // Six columns. Column 0 also carries the number (UserRole) and the enabled flag (UserRole + 1)
    // that showUser and saveUser read.
    m_users = new QTableWidget(0, 6, userPage);
    m_users->setObjectName(QStringLiteral("gridBenutzer"));
    m_users->setHorizontalHeaderLabels({QStringLiteral("Pers.-Nr."), QStringLiteral("Nachname"),
                                        QStringLiteral("Vorname"), QStringLiteral("Benutzername"),
                                        QStringLiteral("aktiv"), QStringLiteral("letzter Zugriff")});
    m_users->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_users->setSelectionMode(QAbstractItemView::SingleSelection);
    m_users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_users->verticalHeader()->hide();
    userLay->addWidget(m_users, 2);
    auto *userSide = new QVBoxLayout;
    auto *userForm = new QFormLayout;
    m_login = new QLineEdit(userPage);
    m_login->setMaxLength(50);
    m_enabled = new QCheckBox(QStringLiteral("Benutzer aktivieren"), userPage);
    m_group = new QComboBox(userPage);
    userForm->addRow(QStringLiteral("Benutzername:"), m_login);
    userForm->addRow(QString(), m_enabled);
    userForm->addRow(QStringLiteral("Gruppe:"), m_group);
    userSide->addLayout(userForm);
    userSide->addWidget(new QLabel(QStringLiteral("Rechte:"), userPage));
    m_userRights = new QListWidget(userPage);
    userSide->addWidget(m_userRights);
    auto *pw = new QPushButton(QStringLiteral("Passwort setzen ..."), userPage);
    auto *saveUserBtn = new QPushButton(QStringLiteral("Übernehmen"), userPage);
    userSide->addWidget(pw);
    userSide->addWidget(saveUserBtn);
    userLay->addLayout(userSide, 1);
    tabs->addTab(userPage, QStringLiteral("Benutzer"));

    auto *groupPage = new QWidget(tabs);
    auto *groupLay = new QHBoxLayout(groupPage);
    auto *groupLeft = new QVBoxLayout;
    m_groups = new QListWidget(groupPage);
    groupLeft->addWidget(m_groups);
    auto *newGroupBtn = new QPushButton(QStringLiteral("Neue Gruppe ..."), groupPage);
    auto *delGroupBtn = new QPushButton(QStringLiteral("Gruppe löschen"), groupPage);
    groupLeft->addWidget(newGroupBtn);
    groupLeft->addWidget(delGroupBtn);
    groupLay->addLayout(groupLeft, 1);
    auto *groupSide = new QVBoxLayout;
    groupSide->addWidget(new QLabel(QStringLiteral("Rechte der Gruppe:"), groupPage));
    m_groupRights = new QListWidget(groupPage);
    groupSide->addWidget(m_groupRights);
    auto *saveGroupBtn = new QPushButton(QStringLiteral("Übernehmen"), groupPage);
    groupSide->addWidget(saveGroupBtn);
    groupLay->addLayout(groupSide, 1);
    tabs->addTab(groupPage, QStringLiteral("Gruppen"));

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(tabs);
    auto *close = new QDialogButtonBox(this);
    close->addButton(QStringLiteral("Fenster schliessen"), QDialogButtonBox::RejectRole);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(close);

    // The user table's selection drives the user side panel. The group list's current row drives
    // the group rights.
    connect(m_users, &QTableWidget::itemSelectionChanged, this, &TBenutzerverwaltung::showUser);
    connect(saveUserBtn, &QPushButton::clicked, this, &TBenutzerverwaltung::saveUser);
    connect(pw, &QPushButton::clicked, this, &TBenutzerverwaltung::setUserPassword);
    connect(m_groups, &QListWidget::currentRowChanged, this, &TBenutzerverwaltung::showGroup);
    connect(newGroupBtn, &QPushButton::clicked, this, &TBenutzerverwaltung::newGroup);
    connect(delGroupBtn, &QPushButton::clicked, this, &TBenutzerverwaltung::deleteGroup);
    connect(saveGroupBtn, &QPushButton::clicked, this, &TBenutzerverwaltung::saveGroup);
    resize(900, 520);
    TGF::translation(this);
    // Groups are loaded first, so the group combo is filled before loadUsers selects a row and
    // showUser looks up the user's group in it.
    loadGroups();
    loadUsers();
}

// Lists every permission returned by Security::permissions here as a checkable item. Items whose
// names appear in held are checked, ignoring case. On a database error the list stays empty.
void TBenutzerverwaltung::fillRights(QListWidget *list, const QStringList &held) {
    list->clear();
    guarded(this, [&] {
        for (const Security::Permission &p : Security::permissions(m_db, QString())) {
            auto *it = new QListWidgetItem(p.name, list);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(held.contains(p.name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
        }
    });
}

// Returns the texts of the checked items in list order.
QStringList TBenutzerverwaltung::checkedRights(QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

void TBenutzerverwaltung::loadUsers() {
    // The current row is remembered and clamped after the reload. For example, row 5 of a table
    // that is now 3 rows long selects row 2; -1 selects row 0.
    const int keep = m_users->currentRow();
    m_users->setRowCount(0);
    guarded(this, [&] {
        for (const Security::User &u : Security::users(m_db)) {
            const int r = m_users->rowCount();
            m_users->insertRow(r);
            const QStringList cells = {
                QString::number(u.personalnummer),
                u.nachname,
                u.vorname,
                u.loginName,
                u.enabled ? QStringLiteral("ja") : QStringLiteral("nein"),
                u.lastAccess.isValid() ? u.lastAccess.toString(QStringLiteral("dd.MM.yyyy")) : QString()};
            for (int c = 0; c < cells.size(); ++c)
                m_users->setItem(r, c, new QTableWidgetItem(cells.at(c)));
            m_users->item(r, 0)->setData(Qt::UserRole, u.personalnummer);
            m_users->item(r, 0)->setData(Qt::UserRole + 1, u.enabled);
        }
    });
    if (m_users->rowCount() > 0)
        m_users->selectRow(qBound(0, keep, m_users->rowCount() - 1));
}

void TBenutzerverwaltung::showUser() {
    const int r = m_users->currentRow();
    // With no current row, e.g. while the table is being emptied, the panel is left as it is.
    if (r < 0)
        return;
    const QString login = m_users->item(r, 3)->text();
    m_login->setText(login);
    m_enabled->setChecked(m_users->item(r, 0)->data(Qt::UserRole + 1).toBool());
    QString group;
    QStringList held;
    // A user without a login name has no group or rights to look up, so both stay empty.
    if (!login.isEmpty())
        guarded(this, [&] {
            group = Security::groupOf(m_db, login);
            held = Security::userPermissions(m_db, login);
        });
    // findText returns -1 for an unknown or empty group. qMax turns that into index 0, the blank
    // entry that loadGroups puts first.
    m_group->setCurrentIndex(qMax(0, m_group->findText(group, Qt::MatchFixedString)));
    fillRights(m_userRights, held);
}

void TBenutzerverwaltung::saveUser() {
    const int r = m_users->currentRow();
    if (r < 0)
        return;
    // The number comes from the UserRole data of column 0, not from the visible text.
    const int nr = m_users->item(r, 0)->data(Qt::UserRole).toInt();
    const QString login = m_login->text().trimmed();
    QString problem;
    if (!guarded(this, [&] {
            problem = Security::saveUser(m_db, nr, login, m_enabled->isChecked());
            // The group and rights are written only when saveUser reports no problem and a login
            // name is set.
            if (problem.isEmpty() && !login.isEmpty()) {
                Security::setGroupOf(m_db, login, m_group->currentText());
                Security::setUserPermissions(m_db, login, checkedRights(m_userRights));
            }
        }))
        return;
    if (!problem.isEmpty())
        Msg::warning(this, problem);
    // A user without a password could never log in: one is asked for at once.
    bool withoutPassword = false;
    if (problem.isEmpty() && !login.isEmpty())
        guarded(this, [&] { withoutPassword = !Security::hasPassword(m_db, nr); });
    if (withoutPassword) {
        const QString typed = TPasswortSetzenDlg::ask(
            this, QStringLiteral("Der Benutzer \"%1\" braucht ein Passwort, um sich anmelden zu können.").arg(login));
        // Cancelling the prompt stores nothing, and the user stays without a password.
        if (!typed.isEmpty())
            guarded(this, [&] { Security::setPassword(m_db, nr, typed); });
    }
    // The reload refreshes the table and reselects the row, which refills the side panel.
    loadUsers();
}

void TBenutzerverwaltung::setUserPassword() {
    const int r = m_users->currentRow();
    if (r < 0)
        return;
    // The same dialog and checks as for a new login: nothing shorter or mistyped is stored.
    const QString typed = TPasswortSetzenDlg::ask(
        this, QStringLiteral("Neues Passwort für den Benutzer \"%1\":").arg(m_users->item(r, 3) ? m_users->item(r, 3)->text() : QString()));
    // An empty result means the prompt was cancelled.
    if (typed.isEmpty())
        return;
    const int nr = m_users->item(r, 0)->data(Qt::UserRole).toInt();
    // The success message appears only when setPassword did not throw.
    if (guarded(this, [&] { Security::setPassword(m_db, nr, typed); }))
        Msg::information(this, Security::changeMessage(Security::ChangeResult::Ok));
}

void TBenutzerverwaltung::loadGroups() {
    m_groups->clear();
    m_group->clear();
    // A blank first entry in the combo is what showUser falls back to for a user without a known
    // group.
    m_group->addItem(QString());
    guarded(this, [&] {
        const QStringList g = Security::groups(m_db);
        m_groups->addItems(g);
        m_group->addItems(g);
    });
    // Selecting row 0 fills that group's rights. With no groups there is none to show, so the
    // rights list is emptied.
    if (m_groups->count() > 0)
        m_groups->setCurrentRow(0);
    else
        m_groupRights->clear();
}

void TBenutzerverwaltung::showGroup() {
    QStringList held;
    // Without a current group every permission is listed unchecked.
    if (QListWidgetItem *it = m_groups->currentItem())
        guarded(this, [&] { held = Security::groupPermissions(m_db, it->text()); });
    fillRights(m_groupRights, held);
}

void TBenutzerverwaltung::saveGroup() {
    // Writes the checked permissions for the current group. Nothing is written without a current
    // group.
    if (QListWidgetItem *it = m_groups->currentItem())
        guarded(this, [&] { Security::setGroupPermissions(m_db, it->text(), checkedRights(m_groupRights)); });
}

void TBenutzerverwaltung::newGroup() {
    QString name;
    // Cancelling the name prompt ends here. Security::addGroup judges the name and returns a
    // problem text, which is empty when there is no problem.
    if (!Msg::getText(this, QStringLiteral("Neue Gruppe"), QStringLiteral("Gruppenname:"), &name))
        return;
    QString problem;
    if (!guarded(this, [&] { problem = Security::addGroup(m_db, name); }))
        return;
    if (!problem.isEmpty())
        Msg::warning(this, problem);
    // The lists are reloaded even after a problem, so both show the database state. The selection
    // returns to the first group.
    loadGroups();
}

void TBenutzerverwaltung::deleteGroup() {
    QListWidgetItem *it = m_groups->currentItem();
    // Needs a current group and a confirmation.
    if (!it || !Msg::question(this, QStringLiteral("Gruppe ") + it->text() + QStringLiteral(" löschen?")))
        return;
    // The lists are reloaded whether or not the removal succeeded.
    guarded(this, [&] { Security::removeGroup(m_db, it->text()); });
    loadGroups();
}

// --- rights of actions ----------------------------------------------------------------

TRechteverwaltung::TRechteverwaltung(const QSqlDatabase &db, const QString &formName,
                                     const QList<QPair<QString, QString>> &actions, QWidget *parent)
    : QDialog(parent), m_db(db), m_form(formName) {
    setObjectName(QStringLiteral("uilFormPolicyDlg1"));
    setWindowTitle(QStringLiteral("Rechte der Aktionen"));
    auto *lay = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    m_perms = new QListWidget(this);
    left->addWidget(new QLabel(QStringLiteral("Rechte:"), this));
    left->addWidget(m_perms);
    auto *neu = new QPushButton(QStringLiteral("Neu"), this);
    auto *del = new QPushButton(QStringLiteral("Löschen"), this);
    left->addWidget(neu);
    left->addWidget(del);
    lay->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setMaxLength(50);
    m_effect = new QComboBox(this);
    // The combo index is stored as the permission's action: 0 for deaktivieren, 1 for ausblenden.
    m_effect->addItems({QStringLiteral("deaktivieren"), QStringLiteral("ausblenden")});
    form->addRow(QStringLiteral("Recht:"), m_name);
    form->addRow(QStringLiteral("ohne Recht:"), m_effect);
    right->addLayout(form);
    right->addWidget(new QLabel(QStringLiteral("gesteuerte Aktionen:"), this));
    m_items = new QListWidget(this);
    // Each item shows the caption and the name and keeps the name in UserRole for matching and
    // saving.
    for (const auto &[name, caption] : actions) {
        auto *it = new QListWidgetItem(caption + QStringLiteral(" (") + name + u')', m_items);
        it->setData(Qt::UserRole, name);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    right->addWidget(m_items);
    auto *save = new QPushButton(QStringLiteral("Übernehmen"), this);
    right->addWidget(save);
    lay->addLayout(right, 2);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(lay);
    auto *close = new QDialogButtonBox(this);
    close->addButton(QStringLiteral("Fenster schliessen"), QDialogButtonBox::RejectRole);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(close);

    connect(m_perms, &QListWidget::currentRowChanged, this, &TRechteverwaltung::showPermission);
    // Neu only clears the form and the selection. Nothing is written until Übernehmen, which saves
    // under the typed name.
    connect(neu, &QPushButton::clicked, this, [this] {
        m_perms->setCurrentRow(-1);
        m_name->clear();
        m_effect->setCurrentIndex(0);
        for (int i = 0; i < m_items->count(); ++i)
            m_items->item(i)->setCheckState(Qt::Unchecked);
        m_name->setFocus();
    });
    connect(del, &QPushButton::clicked, this, &TRechteverwaltung::remove);
    connect(save, &QPushButton::clicked, this, &TRechteverwaltung::save);
    resize(760, 480);
    TGF::translation(this);
    load();
}

void TRechteverwaltung::load() {
    m_perms->clear();
    guarded(this, [&] {
        for (const Security::Permission &p : Security::permissions(m_db, m_form))
            m_perms->addItem(p.name);
    });
    // Selecting row 0 fires currentRowChanged, which fills the form for the first permission.
    if (m_perms->count() > 0)
        m_perms->setCurrentRow(0);
}

void TRechteverwaltung::showPermission() {
    QListWidgetItem *cur = m_perms->currentItem();
    if (!cur)
        return;
    guarded(this, [&] {
        // The permissions are queried again and matched by exact name. The action names are
        // matched ignoring case.
        for (const Security::Permission &p : Security::permissions(m_db, m_form)) {
            if (p.name != cur->text())
                continue;
            m_name->setText(p.name);
            // Any action value other than 1 is shown as deaktivieren.
            m_effect->setCurrentIndex(p.action == 1 ? 1 : 0);
            for (int i = 0; i < m_items->count(); ++i)
                m_items->item(i)->setCheckState(
                    p.items.contains(m_items->item(i)->data(Qt::UserRole).toString(), Qt::CaseInsensitive)
                        ? Qt::Checked
                        : Qt::Unchecked);
        }
    });
}

void TRechteverwaltung::save() {
    Security::Permission p;
    p.name = m_name->text().trimmed();
    if (p.name.isEmpty()) {
        Msg::warning(this, QStringLiteral("Bitte einen Namen für das Recht eingeben."));
        return;
    }
    p.action = m_effect->currentIndex();
    p.formName = m_form;
    for (int i = 0; i < m_items->count(); ++i)
        if (m_items->item(i)->checkState() == Qt::Checked)
            p.items << m_items->item(i)->data(Qt::UserRole).toString();
    // savePermission gets the name, effect and checked action names. load then refreshes the list
    // and selects the first entry.
    if (guarded(this, [&] { Security::savePermission(m_db, p); }))
        load();
}

void TRechteverwaltung::remove() {
    QListWidgetItem *cur = m_perms->currentItem();
    // Needs a current permission and a confirmation.
    if (!cur || !Msg::question(this, QStringLiteral("Recht ") + cur->text() + QStringLiteral(" löschen?")))
        return;
    guarded(this, [&] { Security::removePermission(m_db, cur->text()); });
    // The list is reloaded whether or not the removal succeeded.
    load();
}
