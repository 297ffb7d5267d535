#pragma once
// Countries and holidays lists with their import from the shipped text lists.
#include "personnel/ui/stammliste.h"

class TLaender : public TStammliste {
    Q_OBJECT
public:
    explicit TLaender(const QSqlDatabase &db, QWidget *parent = nullptr);
    // "aktualisieren": the countries from "laenderneu.txt".
    void aktualisieren();
};

class TFeiertage : public TStammliste {
    Q_OBJECT
public:
    explicit TFeiertage(const QSqlDatabase &db, QWidget *parent = nullptr);
    // "Feiertage aktualisieren": the holidays from "feiertageneu.txt".
    void aktualisieren();

protected:
    // The calendar's holiday entries are rebuilt whenever the list closes.
    void afterClose() override;
};
