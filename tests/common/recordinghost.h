/*
 * Provides a TGF::BerichtsHost that performs nothing on screen or printer. Each override records
 * its arguments in a public list or field and answers from fields the test sets beforehand. print,
 * preview and design also keep the last Berichtslauf in lauf, so a test can check which run
 * reached the window side.
 */
#pragma once
// A report host for tests: records what the report operations ask of the window side.
#include "common/berichte.h"

#include <optional>

struct RecordingHost : TGF::BerichtsHost {
    struct Job {
        QString printer;
        int copies;
        bool dialog;
        QStringList texts;
    };
    QStringList printers{QStringLiteral("Laser Büro"), QStringLiteral("Etiketten")};
    QList<Job> jobs;
    QStringList messages;
    QStringList previews;
    QStringList designs;
    QStringList opened;
    int optionDialogs = 0;
    std::optional<TGF::Berichtsettings> optionsAnswer; // nullopt = "abbrechen"
    int dialogCopies = 0;                               // copies the print dialog returns
    std::optional<QString> pdfAnswer;                   // nullopt = cancelled
    QString pdfProposed;                                // the file the dialog was offered
    TGF::Berichtslauf lauf;                             // the run of the last print, preview or design

    QStringList printerNames() const override { return printers; }
    // first() needs a non-empty printers list, so a test that clears it must not ask for the
    // default printer.
    QString defaultPrinter() const override { return printers.first(); }
    bool print(const TGF::Berichtslauf &l, const Report::PreparedReport &r, const QString &printer, int *copies,
               bool dialog) override {
        lauf = l;
        // When the dialog is shown and the test set dialogCopies, the caller's copy count is
        // overwritten as a print dialog would. With dialogCopies at 0 the count passes through
        // unchanged.
        if (dialog && dialogCopies > 0)
            *copies = dialogCopies;
        // The job records the count after that change, so it shows what was finally printed,
        // together with the prepared report's texts(0).
        jobs.append({printer, *copies, dialog, r.texts(0)});
        return true;
    }
    void preview(const TGF::Berichtslauf &l, const Report::PreparedReport &r) override {
        lauf = l;
        previews << l.datei + u':' + r.texts(0).join(u',');
    }
    bool printOptions(const QString &, TGF::Berichtsettings *s) override {
        ++optionDialogs;
        // An unset optionsAnswer acts as a cancelled dialog: false is returned and *s is left
        // untouched. optionDialogs counts every call either way.
        if (!optionsAnswer)
            return false;
        *s = *optionsAnswer;
        return true;
    }
    bool pdfDialog(QString *fileName, Report::PdfOptions *options) override {
        pdfProposed = *fileName;
        if (!pdfAnswer)
            return false;
        // An empty pdfAnswer accepts the proposed name unchanged, and a non-empty one replaces it.
        if (!pdfAnswer->isEmpty())
            *fileName = *pdfAnswer;
        options->embeddedFonts = true;
        return true;
    }
    void design(const TGF::Berichtslauf &l) override {
        lauf = l;
        designs << l.datei;
    }
    void message(const QString &text) override { messages << text; }
    void openFile(const QString &file) override { opened << file; }
};
