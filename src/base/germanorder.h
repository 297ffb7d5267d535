#pragma once
// The one German order of names and texts: the database's (SQLite's collation "deutsch",
// PostgreSQL's "de-x-icu"), that is ICU's German order: ä beside a, ß as ss, case only
// between otherwise equal texts (lower case first), digits one by one ("Schulung 10"
// before "Schulung 9"); texts equal to it fall back to their UTF-8 bytes, as on
// PostgreSQL, so the order is total. Every in-memory sort of texts uses it.
#include <QStringView>

namespace GermanOrder {
// < 0, 0 or > 0.
int compare(QStringView a, QStringView b);
int compareUtf8(const char *a, int n1, const char *b, int n2);
} // namespace GermanOrder
