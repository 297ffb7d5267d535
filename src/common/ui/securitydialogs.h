#pragma once
// Login, password change, users and groups, and the rights of the main window's actions.
#include "data/connectionuser.h"
#include <QDialog>
#include <QPair>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;

class TLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDlg(QWidget *parent = nullptr);
    void setUserName(const QString &name);
    QString userName() const;
    QString password() const;
    // Shows the dialog; false when cancelled.
    bool execute();

    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPassword = nullptr;
};

class TChangePasswordDlg : public QDialog {
    Q_OBJECT
public:
    // The logged-in user's own password, by his personnel number.
    TChangePasswordDlg(const QSqlDatabase &db, int personalnummer, QWidget *parent = nullptr);
    QLineEdit *edtCurrent = nullptr;
    QLineEdit *edtNew = nullptr;
    QLineEdit *edtConfirm = nullptr;
    // Checks and stores; stays open with a message when something is wrong.
    void accept() override;

private:
    ConnectionRef m_db;
    int m_personalnummer = 0;
};

// "Passwort setzen": a new password typed twice; stays open while the two differ or are
// empty.
class TPasswortSetzenDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswortSetzenDlg(const QString &hint, QWidget *parent = nullptr);
    // The password typed (checked: not empty, both entries alike, long enough), empty
    // when cancelled.
    static QString ask(QWidget *parent, const QString &hint);
    void accept() override;
    QLineEdit *edtNew = nullptr;
    QLineEdit *edtConfirm = nullptr;
};

// Users (employees with a login), their group and rights; groups and their rights.
class TBenutzerverwaltung : public QDialog {
    Q_OBJECT
public:
    explicit TBenutzerverwaltung(const QSqlDatabase &db, QWidget *parent = nullptr);

private:
    void loadUsers();
    void showUser();
    void saveUser();
    void setUserPassword();
    void loadGroups();
    void showGroup();
    void saveGroup();
    void newGroup();
    void deleteGroup();
    void fillRights(QListWidget *list, const QStringList &held);
    static QStringList checkedRights(QListWidget *list);

    ConnectionRef m_db;
    QTableWidget *m_users = nullptr;
    QLineEdit *m_login = nullptr;
    QCheckBox *m_enabled = nullptr;
    QComboBox *m_group = nullptr;
    QListWidget *m_userRights = nullptr;
    QListWidget *m_groups = nullptr;
    QListWidget *m_groupRights = nullptr;
};

// The permissions of one window: which of its actions each governs and whether they are
// disabled or hidden for users without it.
class TRechteverwaltung : public QDialog {
    Q_OBJECT
public:
    // actions: object name and caption of each action of the window.
    TRechteverwaltung(const QSqlDatabase &db, const QString &formName,
                      const QList<QPair<QString, QString>> &actions, QWidget *parent = nullptr);

private:
    void load();
    void showPermission();
    void save();
    void remove();

    ConnectionRef m_db;
    QString m_form;
    QListWidget *m_perms = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_effect = nullptr;
    QListWidget *m_items = nullptr;
};
