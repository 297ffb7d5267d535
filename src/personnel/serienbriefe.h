#pragma once
// Form-letter texts (table Schnellbrief) and the birthday list (GeburtsdatenNeuP).
#include "data/dataset.h"

#include <QString>
#include <QUrl>

namespace Employee::FormLetters {

// The subject, body and closing of a form letter, in the order the font choice treats them.
QStringList textFields();

// A field's rich text as plain text in one font: the former formatting is dropped and
// the text ends in exactly one line break, however often this is applied.
QString withFont(const QString &html, const QString &fontFamily);

// A form letter cannot be stored without a description (its key).
void installRules(Dataset &briefe);

// The birthday list: every row of GeburtsdatenNeuP, nearest birthday first.
void setBirthdayQuery(Dataset &geburtstage);
// "mailto:" and the address, encoded; invalid for an empty address.
QUrl mailtoUrl(const QString &email);

} // namespace Employee::FormLetters
