/*
 * Replaces SQLite's lower, upper and LIKE with Unicode-aware versions and adds a "deutsch"
 * collation on a connection passed to registerSqliteFunctions. LIKE compiles its pattern into a
 * Matcher, which SQLite keeps as auxdata while the pattern argument stays the same. Pattern and
 * text are both case folded with QChar::toCaseFolded. Plain literal patterns with % only at the
 * ends take a Contains, Prefix or Exact fast path, and every other pattern takes a backtracking
 * wildcard match. likeMatch runs the same matcher outside SQL.
 */
#include "data/sqlitefunctions.h"
#include "base/germanorder.h"

#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <cstring>
#include <memory>

#include <sqlite3.h>

namespace Db {

namespace {

// One code point of UTF-8 text at s[i]; i moves past it. A broken sequence reads as
// U+FFFD, one byte at a time.
inline char32_t nextCodePoint(const unsigned char *s, qsizetype n, qsizetype &i) {
    const unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = 0;
    char32_t cp = 0;
    // The lead byte's high bits give the sequence length and the rest is payload; for example C3
    // A4 gives cp 0x03, then (0x03<<6)|0x24 = U+00E4.
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    }
    // A stray continuation byte, an invalid lead, or a sequence cut off by the end consumes just
    // one byte, so the following bytes are decoded afresh.
    if (len == 0 || i + len > n) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += len;
    return cp;
}

// The same, case folded; ASCII takes no table look-up.
inline char32_t nextFolded(const unsigned char *s, qsizetype n, qsizetype &i) {
    const unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return (c >= 'A' && c <= 'Z') ? char32_t(c + 32) : char32_t(c);
    }
    return QChar::toCaseFolded(nextCodePoint(s, n, i));
}

// Lit holds an already folded code point; Any stands for %, One for _.
struct Token {
    enum Type { Lit, Any, One } type;
    char32_t ch;
};

// A LIKE pattern compiled once per statement and folded once. Rows are compared as
// they come, byte by byte for ASCII, a code point folded at a time otherwise: nothing
// is allocated per row.
class Matcher {
public:
    Matcher(const QByteArray &utf8Pattern, char32_t escape) : m_escape(escape) {
        const auto *p = reinterpret_cast<const unsigned char *>(utf8Pattern.constData());
        const qsizetype n = utf8Pattern.size();
        // The escape is folded like the pattern, so for a letter escape either case of that letter
        // in the pattern acts as the escape.
        const char32_t esc = escape ? QChar::toCaseFolded(escape) : 0;
        qsizetype i = 0;
        while (i < n) {
            const char32_t c = nextFolded(p, n, i);
            // An escape as the last pattern character has nothing to protect and is handled as an
            // ordinary character by the branches below.
            if (esc && c == esc && i < n)
                m_tokens.append({Token::Lit, nextFolded(p, n, i)});
            else if (c == U'%') {
                // Runs of % collapse into one Any, so matchGeneric never backtracks over redundant
                // wildcards.
                if (m_tokens.isEmpty() || m_tokens.last().type != Token::Any)
                    m_tokens.append({Token::Any, 0});
            } else if (c == U'_')
                m_tokens.append({Token::One, 0});
            else
                m_tokens.append({Token::Lit, c});
        }
        // trail needs a token beyond the lead, so "%" alone is Generic. "%abc%" gives Contains,
        // "abc%" Prefix and "abc" Exact, while "%abc" stays Generic. An empty pattern is Exact
        // with an empty literal and matches only empty text.
        const bool lead = !m_tokens.isEmpty() && m_tokens.first().type == Token::Any;
        const bool trail = m_tokens.size() > (lead ? 1 : 0) && m_tokens.last().type == Token::Any;
        bool plain = true;
        for (qsizetype k = lead ? 1 : 0; k < m_tokens.size() - (trail ? 1 : 0); ++k) {
            if (m_tokens.at(k).type != Token::Lit) {
                plain = false;
                break;
            }
            m_literal.append(m_tokens.at(k).ch);
        }
        if (plain)
            m_kind = lead && trail ? Contains : (!lead && trail ? Prefix : (!lead && !trail ? Exact : Generic));
    }

    char32_t escape() const { return m_escape; }

    bool match(const char *utf8, qsizetype n) const {
        const auto *s = reinterpret_cast<const unsigned char *>(utf8);
        switch (m_kind) {
        case Contains: {
            if (m_literal.isEmpty())
                return true;
            const char32_t first = m_literal.first();
            qsizetype i = 0;
            while (i < n) {
                // at keeps the candidate start so literalFrom re-reads its first character, while
                // i has already moved one code point on for the next try.
                const qsizetype at = i;
                // Most positions fail on their first character.
                if (nextFolded(s, n, i) == first) {
                    qsizetype j = at;
                    if (literalFrom(s, n, j))
                        return true;
                }
            }
            return false;
        }
        case Prefix: {
            qsizetype i = 0;
            return literalFrom(s, n, i);
        }
        case Exact: {
            qsizetype i = 0;
            // Exact also needs the literal to end exactly at the end of the text.
            return literalFrom(s, n, i) && i == n;
        }
        case Generic:
            break;
        }
        return matchGeneric(s, n);
    }

private:
    // The literal at s[i]; i ends behind it.
    bool literalFrom(const unsigned char *s, qsizetype n, qsizetype &i) const {
        for (char32_t c : m_literal) {
            if (i >= n || nextFolded(s, n, i) != c)
                return false;
        }
        return true;
    }
    bool matchGeneric(const unsigned char *s, qsizetype n) const {
        // Single-backtrack wildcard match: starP is the last % token seen and starS the text
        // position it has absorbed up to. For "a%c" against "abc", 'a' matches and % records
        // starS=1, then 'c' fails on 'b'. % then takes 'b' and 'c' matches at si=2, ending with
        // pi=3, which equals the token count.
        qsizetype pi = 0, si = 0, starP = -1, starS = 0;
        while (si < n) {
            qsizetype next = si;
            const char32_t c = nextFolded(s, n, next);
            if (pi < m_tokens.size() && (m_tokens.at(pi).type == Token::One ||
                                         (m_tokens.at(pi).type == Token::Lit && m_tokens.at(pi).ch == c))) {
                ++pi;
                si = next;
            } else if (pi < m_tokens.size() && m_tokens.at(pi).type == Token::Any) {
                starP = pi++;
                starS = si;
            } else if (starP >= 0) {
                pi = starP + 1;
                // % grows by one whole code point, so multi-byte characters are never split.
                nextFolded(s, n, starS);
                si = starS;
            } else {
                return false;
            }
        }
        // Trailing % tokens match the empty rest of the text.
        while (pi < m_tokens.size() && m_tokens.at(pi).type == Token::Any)
            ++pi;
        return pi == m_tokens.size();
    }

    enum Kind { Generic, Contains, Prefix, Exact };
    char32_t m_escape;
    QList<Token> m_tokens;
    Kind m_kind = Generic;
    QList<char32_t> m_literal;
};

const char *textOf(sqlite3_value *v) { return reinterpret_cast<const char *>(sqlite3_value_text(v)); }

// The single character of an ESCAPE argument, read without building a string; 0 when
// the argument is not exactly one character.
char32_t escapeOf(sqlite3_value *v) {
    // Text and byte count come from the same value, so a multi-byte escape counts as one
    // character.
    const auto *s = reinterpret_cast<const unsigned char *>(sqlite3_value_text(v));
    const qsizetype n = sqlite3_value_bytes(v);
    if (!s || n == 0)
        return 0;
    qsizetype i = 0;
    const char32_t c = nextCodePoint(s, n, i);
    return i == n ? c : 0;
}

// like(pattern, text [, escape]) is what "text LIKE pattern [ESCAPE e]" calls.
void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    // Any NULL argument makes the result NULL, as SQL LIKE does.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    char32_t escape = 0;
    if (argc == 3) {
        escape = escapeOf(argv[2]);
        // An empty or multi-character escape is an error, not a match.
        if (!escape) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const char *text = textOf(argv[1]);
    const int n = sqlite3_value_bytes(argv[1]);
    // Auxdata slot 0 is tied to argument 0, the pattern. A cached Matcher built for a different
    // escape is rebuilt.
    auto *m = static_cast<Matcher *>(sqlite3_get_auxdata(ctx, 0));
    if (!m || m->escape() != escape) {
        const QByteArray pattern(textOf(argv[0]), sqlite3_value_bytes(argv[0]));
        auto fresh = std::make_unique<Matcher>(pattern, escape);
        // Ownership passes to SQLite, which deletes the Matcher through the lambda. It is re-read
        // because SQLite may free it at once instead of keeping it.
        sqlite3_set_auxdata(ctx, 0, fresh.release(), [](void *p) { delete static_cast<Matcher *>(p); });
        m = static_cast<Matcher *>(sqlite3_get_auxdata(ctx, 0));
        if (!m) { // a pattern that changes from row to row is not kept
            // Compiled for this one row only.
            sqlite3_result_int(ctx, Matcher(pattern, escape).match(text, n) ? 1 : 0);
            return;
        }
    }
    sqlite3_result_int(ctx, m->match(text, n) ? 1 : 0);
}

template <bool Upper> void foldCase(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char *text = textOf(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    bool ascii = true;
    // An all-ASCII text is converted byte by byte, so QString conversion is needed only for
    // non-ASCII input.
    for (int i = 0; i < n && ascii; ++i)
        ascii = (static_cast<unsigned char>(text[i]) & 0x80) == 0;
    if (ascii) {
        // n+1 leaves room for the terminator, and sqlite3_free hands the buffer to SQLite.
        char *out = static_cast<char *>(sqlite3_malloc(n + 1));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        for (int i = 0; i < n; ++i) {
            const char c = text[i];
            if (Upper)
                out[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
            else
                out[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
        out[n] = 0;
        sqlite3_result_text(ctx, out, n, sqlite3_free);
        return;
    }
    // Non-ASCII text uses QString's full Unicode case mapping. SQLITE_TRANSIENT makes SQLite copy
    // r, which dies on return.
    const QString s = QString::fromUtf8(text, n);
    const QByteArray r = (Upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}

// SQLite passes lengths, not NUL-terminated strings, so the comparison takes both lengths.
int germanCollation(void *, int n1, const void *s1, int n2, const void *s2) {
    return GermanOrder::compareUtf8(static_cast<const char *>(s1), n1, static_cast<const char *>(s2), n2);
}

} // namespace

// The pattern is recompiled on every call, with no cache as in SQL.
bool likeMatch(QStringView pattern, QStringView text, char16_t escape) {
    const QByteArray t = text.toUtf8();
    return Matcher(pattern.toUtf8(), escape).match(t.constData(), t.size());
}

void registerSqliteFunctions(const QSqlDatabase &db) {
    // Only a QSQLITE driver exposes a "sqlite3*" handle; other engines get nothing registered.
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(v.constData());
    if (!handle)
        return;
    // Registering under the built-in names replaces SQLite's own functions on this connection.
    // SQLITE_DETERMINISTIC allows their use where SQLite demands deterministic functions.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(handle, "lower", 1, flags, nullptr, &foldCase<false>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "upper", 1, flags, nullptr, &foldCase<true>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, &likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, &likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(handle, "deutsch", SQLITE_UTF8, nullptr, &germanCollation, nullptr);
}

} // namespace Db
