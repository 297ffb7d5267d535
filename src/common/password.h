#pragma once
// Login passwords are kept as Argon2id hashes (libsodium), never as typed.
#include <QString>

namespace Password {
// The hash text to store; empty when hashing failed (out of memory).
QString hash(const QString &plain);
// True when `plain` matches the stored hash.
bool verify(const QString &stored, const QString &plain);
// True when a stored value is a hash of ours (not an older clear-text password).
bool isHash(const QString &stored);
} // namespace Password
