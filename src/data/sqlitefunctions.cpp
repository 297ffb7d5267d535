#include "data/sqlitefunctions.h"

#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <memory>

#include <sqlite3.h>

namespace Db {

namespace {

struct Token {
    enum Type { Lit, Any, One } type;
    char16_t ch;
};

// A LIKE pattern compiled once per statement. Searches of the form "%text%", "text%"
// and "text" over plain ASCII rows compare bytes without building strings.
class Matcher {
public:
    Matcher(QStringView pattern, char16_t escape) : m_escape(escape) {
        const QString folded = pattern.toString().toCaseFolded();
        const char16_t esc = escape ? QString(QChar(escape)).toCaseFolded().at(0).unicode() : 0;
        for (qsizetype i = 0; i < folded.size(); ++i) {
            const char16_t c = folded.at(i).unicode();
            if (esc && c == esc && i + 1 < folded.size())
                m_tokens.append({Token::Lit, folded.at(++i).unicode()});
            else if (c == u'%') {
                if (m_tokens.isEmpty() || m_tokens.last().type != Token::Any)
                    m_tokens.append({Token::Any, 0});
            } else if (c == u'_')
                m_tokens.append({Token::One, 0});
            else
                m_tokens.append({Token::Lit, c});
        }
        const bool lead = !m_tokens.isEmpty() && m_tokens.first().type == Token::Any;
        const bool trail = m_tokens.size() > (lead ? 1 : 0) && m_tokens.last().type == Token::Any;
        bool plain = true;
        for (qsizetype i = lead ? 1 : 0; i < m_tokens.size() - (trail ? 1 : 0); ++i) {
            if (m_tokens.at(i).type != Token::Lit) {
                plain = false;
                break;
            }
            m_literal.append(QChar(m_tokens.at(i).ch));
        }
        if (plain)
            m_kind = lead && trail ? Contains : (!lead && trail ? Prefix : (!lead && !trail ? Exact : Generic));
        m_literalAscii = true;
        for (QChar c : std::as_const(m_literal))
            m_literalAscii = m_literalAscii && c.unicode() < 0x80;
        if (m_literalAscii)
            m_ascii = m_literal.toLatin1();
    }

    char16_t escape() const { return m_escape; }

    bool match(const char *utf8, qsizetype n) const {
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i)
            ascii = (static_cast<unsigned char>(utf8[i]) & 0x80) == 0;
        if (ascii && m_kind != Generic) {
            if (!m_literalAscii)
                return false; // folded ASCII text holds no other character
            return matchAscii(utf8, n);
        }
        return match(QString::fromUtf8(utf8, n).toCaseFolded());
    }

    bool match(QStringView folded) const {
        switch (m_kind) {
        case Contains:
            return folded.contains(m_literal);
        case Prefix:
            return folded.startsWith(m_literal);
        case Exact:
            return folded == m_literal;
        case Generic:
            break;
        }
        qsizetype pi = 0, si = 0, starP = -1, starS = 0;
        while (si < folded.size()) {
            if (pi < m_tokens.size() &&
                (m_tokens.at(pi).type == Token::One ||
                 (m_tokens.at(pi).type == Token::Lit && m_tokens.at(pi).ch == folded.at(si).unicode()))) {
                ++pi;
                ++si;
            } else if (pi < m_tokens.size() && m_tokens.at(pi).type == Token::Any) {
                starP = pi++;
                starS = si;
            } else if (starP >= 0) {
                pi = starP + 1;
                si = ++starS;
            } else {
                return false;
            }
        }
        while (pi < m_tokens.size() && m_tokens.at(pi).type == Token::Any)
            ++pi;
        return pi == m_tokens.size();
    }

private:
    static char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
    bool equalAt(const char *s, qsizetype at) const {
        for (qsizetype j = 0; j < m_ascii.size(); ++j)
            if (lowerAscii(s[at + j]) != m_ascii.at(j))
                return false;
        return true;
    }
    bool matchAscii(const char *s, qsizetype n) const {
        const qsizetype m = m_ascii.size();
        switch (m_kind) {
        case Contains:
            for (qsizetype i = 0; i + m <= n; ++i)
                if (equalAt(s, i))
                    return true;
            return false;
        case Prefix:
            return n >= m && equalAt(s, 0);
        case Exact:
            return n == m && equalAt(s, 0);
        case Generic:
            break;
        }
        return false;
    }

    enum Kind { Generic, Contains, Prefix, Exact };
    char16_t m_escape;
    QList<Token> m_tokens;
    Kind m_kind = Generic;
    QString m_literal;
    bool m_literalAscii = false;
    QByteArray m_ascii;
};

const char *textOf(sqlite3_value *v) { return reinterpret_cast<const char *>(sqlite3_value_text(v)); }

// like(pattern, text [, escape]) is what "text LIKE pattern [ESCAPE e]" calls.
void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    char16_t escape = 0;
    if (argc == 3) {
        const QString e = QString::fromUtf8(textOf(argv[2]), sqlite3_value_bytes(argv[2]));
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.at(0).unicode();
    }
    const char *text = textOf(argv[1]);
    const int n = sqlite3_value_bytes(argv[1]);
    auto *m = static_cast<Matcher *>(sqlite3_get_auxdata(ctx, 0));
    if (!m || m->escape() != escape) {
        const QString pattern = QString::fromUtf8(textOf(argv[0]), sqlite3_value_bytes(argv[0]));
        auto fresh = std::make_unique<Matcher>(pattern, escape);
        sqlite3_set_auxdata(ctx, 0, fresh.release(), [](void *p) { delete static_cast<Matcher *>(p); });
        m = static_cast<Matcher *>(sqlite3_get_auxdata(ctx, 0));
        if (!m) { // a pattern that changes from row to row is not kept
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
    for (int i = 0; i < n && ascii; ++i)
        ascii = (static_cast<unsigned char>(text[i]) & 0x80) == 0;
    if (ascii) {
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
    const QString s = QString::fromUtf8(text, n);
    const QByteArray r = (Upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}

} // namespace

bool likeMatch(QStringView pattern, QStringView text, char16_t escape) {
    return Matcher(pattern, escape).match(text.toString().toCaseFolded());
}

void registerSqliteFunctions(const QSqlDatabase &db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(v.constData());
    if (!handle)
        return;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(handle, "lower", 1, flags, nullptr, &foldCase<false>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "upper", 1, flags, nullptr, &foldCase<true>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, &likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, &likeFunction, nullptr, nullptr, nullptr);
}

} // namespace Db
