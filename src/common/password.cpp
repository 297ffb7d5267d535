/*
 * Hashes and checks login passwords in libsodium's Argon2id string format, and initialises the
 * library once, on first use.
 */
#include "common/password.h"

#include <sodium.h>

namespace Password {

namespace {
bool ready() {
    // The function-local static runs sodium_init only once. A failure stays cached, so every later
    // hash returns empty and every verify returns false.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

QString hash(const QString &plain) {
    if (!ready())
        return {};
    const QByteArray p = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, p.constData(), quint64(p.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    // The output text holds the algorithm, the parameters and the salt, so verify needs nothing
    // but this stored string.
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &plain) {
    if (!ready() || !isHash(stored))
        return false;
    const QByteArray s = stored.toLatin1();
    const QByteArray p = plain.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), p.constData(), quint64(p.size())) == 0;
}

bool isHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2id$")); }

} // namespace Password
