/*
 * Hashes passwords into libsodium's Argon2 string format and checks typed passwords against such a
 * hash or against a plain value stored by older versions. Each entry point first makes sure
 * libsodium is initialised, once per process. A test switch selects minimal cost limits. The same
 * limits feed both hashing and the rehash check, so a hash made under one setting is reported as
 * needing a rehash when verified under the other.
 */
#include "base/passwordhash.h"

#include <QByteArray>
#include <sodium.h>

namespace PasswordHash {

namespace {
bool g_minimalCost = false;

bool sodiumReady() {
    // The function-local static runs sodium_init once. A failure (-1) is remembered for the whole
    // run, while 0, or 1 when the library was already initialised, counts as ready.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

unsigned long long opsLimit() {
    return g_minimalCost ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}
size_t memLimit() {
    return g_minimalCost ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

// Constant-time comparison of two texts of any length: their digests are compared.
bool equalConstantTime(const QByteArray &a, const QByteArray &b) {
    // Hashing both sides to fixed 32-byte digests lets texts of different lengths be compared
    // without an early exit on length.
    unsigned char da[32], db[32];
    crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char *>(a.constData()),
                       size_t(a.size()), nullptr, 0);
    crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char *>(b.constData()),
                       size_t(b.size()), nullptr, 0);
    return sodium_memcmp(da, db, sizeof da) == 0;
}
} // namespace

namespace Test {
void setMinimalCost(bool on) {
    g_minimalCost = on;
}
} // namespace Test

QString make(const QString &plain, QString *error) {
    if (!plain.isValidUtf16()) {
        *error = QStringLiteral(
            "Das Passwort enthält Zeichen, die kein gültiger Text sind. Bitte geben Sie es neu ein.");
        return {};
    }
    if (!sodiumReady()) {
        *error = QStringLiteral("libsodium konnte nicht initialisiert werden");
        return {};
    }
    const QByteArray pw = plain.toUtf8();
    // The buffer holds the NUL-terminated ASCII hash text, which fromLatin1 reads up to the NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), size_t(pw.size()), opsLimit(), memLimit()) != 0) {
        *error = QStringLiteral("Passwort konnte nicht verschlüsselt werden (zu wenig Speicher)");
        return {};
    }
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored) {
    // libsodium's Argon2 strings begin with $argon2i or $argon2id, and this prefix matches both.
    // Any other stored value is treated as plain text.
    return stored.startsWith(QLatin1String("$argon2"));
}

bool verify(const QString &stored, const QString &typed, bool *needsRehash) {
    // Reset first so that every early false return leaves a defined value.
    if (needsRehash)
        *needsRehash = false;
    if (!sodiumReady() || !typed.isValidUtf16())
        return false;
    const QByteArray pw = typed.toUtf8();
    if (isHash(stored)) {
        const QByteArray h = stored.toLatin1();
        if (crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) != 0)
            return false;
        if (needsRehash)
            *needsRehash = crypto_pwhash_str_needs_rehash(h.constData(), opsLimit(), memLimit()) != 0;
        return true;
    }
    // A password kept as typed by older versions.
    const bool ok = equalConstantTime(stored.toUtf8(), pw);
    if (ok && needsRehash)
        *needsRehash = true;
    return ok;
}

void verifyNothing(const QString &typed) {
    // The dummy hash is made once, on the first call, with the cost in effect at that moment. The
    // verify result below is discarded; only its running time matters.
    static const QString dummy = [] {
        QString error;
        return make(QStringLiteral("velmo-dummy"), &error);
    }();
    verify(dummy, typed);
}

} // namespace PasswordHash
