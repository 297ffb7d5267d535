#pragma once
// Password hashes (Argon2id through libsodium). Below the database so that the connect's
// upkeep can hash what older versions stored as typed.
#include <QString>

namespace PasswordHash {
// The hash of a text, or empty with *error when it cannot be made (a lone UTF-16
// surrogate has no UTF-8 form, so two different ones would hash alike; no memory).
QString make(const QString &plain, QString *error);
bool isHash(const QString &stored);
// Compares in constant time; a stored plain value (older databases) is compared too and
// reported through needsRehash, as is a hash made with weaker settings.
bool verify(const QString &stored, const QString &typed, bool *needsRehash = nullptr);
// Takes as long as a verify against a hash, for a name that has none.
void verifyNothing(const QString &typed);
namespace Test {
// Cheap hashes so that tests stay fast.
void setMinimalCost(bool on);
} // namespace Test
} // namespace PasswordHash
