// SPDX-License-Identifier: MIT
#include "pgconnection.h"

#include "database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace server {

namespace {

// Type numbers of the parameters we send (pg_type's fixed OIDs).
constexpr Oid int8Type = 20;
constexpr Oid textType = 25;
constexpr Oid byteaType = 17;

// Results belong to libpq and must be released with PQclear(), not delete.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Prefers the result's own error text to the connection's, and trims the line end libpq adds so
// that the text fits inside a longer message.
std::string message(PGconn* conn, const PGresult* result = nullptr)
{
    std::string text = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? std::string("the database did not answer") : text;
}

/// Throws unless the result is one of success.
void check(PGconn* conn, const PGresult* result, std::string_view what)
{
    // libpq returns a null result when it could not send the command or ran out of memory, so null
    // counts as a failure.
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    throw DatabaseError(std::string(what) + ": " + message(conn, result));
}

/// Which of $1..$n the text names; the highest is n.
std::vector<bool> namedParameters(std::string_view sql)
{
    // For "$1 ... $3" this gives {true, false, true}: the size is the parameter count, and the gap
    // at 2 marks one the text never uses.
    std::vector<bool> named;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '$')
            continue;
        std::size_t n = 0;
        std::size_t j = i + 1;
        while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9')
            n = n * 10 + static_cast<std::size_t>(sql[j++] - '0');
        // A '$' without digits after it, or "$0", names no parameter.
        if (n == 0)
            continue;
        if (named.size() < n)
            named.resize(n);
        named[n - 1] = true;
    }
    return named;
}

// One statement run through libpq. Binds only store values; the first step() sends them and
// fetches the whole result, and later steps just move m_row through it. A kept statement is
// prepared on the server at its first run, others are sent with their text each time. The
// connection is held by reference and must outlive the statement.
class PostgresStatement : public StatementBackend {
public:
    PostgresStatement(PostgresConnection& conn, std::string_view sql, bool keep)
        : m_conn(conn)
        , m_sql(postgresParameters(sql))
        , m_keep(keep)
    {
        // Counted on the translated text, so the vectors below are sized by the highest number
        // used, not by how many places use one.
        const auto named = namedParameters(m_sql);
        const auto n = named.size();
        m_values.resize(n);
        m_set.resize(n);
        m_types.resize(n);
        m_formats.resize(n);
        // A parameter the text leaves out (a scope that binds fewer) still needs a type.
        for (std::size_t i = 0; i < n; ++i)
            if (!named[i])
                m_types[i] = textType;
    }

    // Numbers travel as decimal text with an explicit type, which avoids any question of byte
    // order.
    void bind(int index, std::int64_t value) override { set(index, std::to_string(value), int8Type, 0); }
    void bindText(int index, std::string_view text) override { set(index, std::string(text), textType, 0); }
    // Format 1 is binary: the bytes go as they are with their length, so zero bytes survive
    // without escaping.
    void bindBlob(int index, std::string_view bytes) override { set(index, std::string(bytes), byteaType, 1); }
    void bindNull(int index) override
    {
        // Called for its range check, which throws before the index is used.
        slot(index);
        m_set[static_cast<std::size_t>(index - 1)] = false;
    }

    bool step() override
    {
        if (!m_result) {
            run();
            m_row = 0;
        } else {
            ++m_row;
        }
        // False once m_row passes the last row; a command without rows has a count of 0, so its
        // first step() already returns false.
        return m_row < PQntuples(m_result.get());
    }

    void reset() override
    {
        // Dropping the result is what makes the next step() run the statement again.
        m_result.reset();
        m_row = -1;
        // A parameter not bound again is sent as NULL, even though its old value is still in
        // m_values.
        std::fill(m_set.begin(), m_set.end(), false);
    }

    std::int64_t integer(int column) const override
    {
        const char* v = value(column);
        if (!v)
            return 0;
        // A sum comes back as numeric ("12"), a comparison as boolean ("t").
        if (v[0] == 't' || v[0] == 'f')
            return v[0] == 't' ? 1 : 0;
        std::int64_t n = 0;
        // Stops at the first character that is not part of an integer, so "12.50" reads as 12, and
        // text that is no number leaves 0.
        std::from_chars(v, v + std::char_traits<char>::length(v), n);
        return n;
    }
    std::string text(int column) const override
    {
        const char* v = value(column);
        if (!v)
            return {};
        // A bytea column arrives in its escaped text form and has to be decoded to give the stored
        // bytes.
        if (PQftype(m_result.get(), column) == byteaType)
            return unescape(v);
        return std::string(v, static_cast<std::size_t>(PQgetlength(m_result.get(), m_row, column)));
    }
    std::string blob(int column) const override
    {
        const char* v = value(column);
        if (!v)
            return {};
        if (PQftype(m_result.get(), column) != byteaType)
            return std::string(v, static_cast<std::size_t>(PQgetlength(m_result.get(), m_row, column)));
        return unescape(v);
    }
    bool isNull(int column) const override { return value(column) == nullptr; }

private:
    void slot(int index)
    {
        if (index < 1 || static_cast<std::size_t>(index) > m_values.size())
            throw DatabaseError("bind: no parameter " + std::to_string(index));
    }
    void set(int index, std::string value, Oid type, int format)
    {
        slot(index);
        const auto i = static_cast<std::size_t>(index - 1);
        m_values[i] = std::move(value);
        m_set[i] = true;
        m_formats[i] = format;
        // A statement prepared once keeps the types of its first parameters.
        if (!m_prepared || m_types[i] == 0)
            m_types[i] = type;
    }

    void run()
    {
        // Must come before the generation check, because reconnecting is what can change the
        // generation.
        m_conn.reconnectIfLost();
        // Prepared statements live in the server's session; after a reconnect the old name means
        // nothing there and the text must be prepared again.
        if (m_prepared && m_generation != m_conn.generation())
            m_prepared = false;
        PGconn* conn = m_conn.raw();
        std::vector<const char*> values(m_values.size());
        std::vector<int> lengths(m_values.size());
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            // A null pointer is how libpq is told that a parameter is NULL; an empty string still
            // has a valid pointer.
            values[i] = m_set[i] ? m_values[i].data() : nullptr;
            lengths[i] = static_cast<int>(m_values[i].size());
        }
        const int n = static_cast<int>(m_values.size());
        PGresult* r = nullptr;
        if (m_keep) {
            if (!m_prepared) {
                m_generation = m_conn.generation();
                m_name = m_conn.nextName();
                // Left until the first run because the parameter types are known only after the
                // binds; a type still 0 is left for the server to infer.
                Result prepared(PQprepare(conn, m_name.c_str(), m_sql.c_str(), n, m_types.data()));
                check(conn, prepared.get(), "prepare");
                m_prepared = true;
            }
            // The final 0 asks for results as text, which integer(), text() and blob() rely on
            // when they parse them.
            r = PQexecPrepared(conn, m_name.c_str(), n, values.data(), lengths.data(), m_formats.data(), 0);
        } else {
            r = PQexecParams(conn, m_sql.c_str(), n, m_types.data(), values.data(), lengths.data(), m_formats.data(), 0);
        }
        // Takes ownership before check() can throw, so a failed result is freed too.
        m_result.reset(r);
        check(conn, r, "step");
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
            const char* rows = PQcmdTuples(r);
            if (rows && *rows)
                m_conn.changed(std::atoi(rows));
        }
    }

    const char* value(int column) const
    {
        // No result, no current row, a column beyond the last and an SQL NULL all give nullptr,
        // which the readers turn into 0 or an empty string.
        if (!m_result || m_row < 0 || m_row >= PQntuples(m_result.get()) || column >= PQnfields(m_result.get())
            || PQgetisnull(m_result.get(), m_row, column))
            return nullptr;
        return PQgetvalue(m_result.get(), m_row, column);
    }
    static std::string unescape(const char* v)
    {
        std::size_t length = 0;
        // Turns text such as "\x4869" into the two bytes "Hi", in memory that libpq allocates and
        // PQfreemem() must release.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &length);
        if (!bytes)
            throw DatabaseError("out of memory");
        std::string out(reinterpret_cast<const char*>(bytes), length);
        PQfreemem(bytes);
        return out;
    }

    PostgresConnection& m_conn;
    std::string m_sql;
    bool m_keep;
    bool m_prepared = false;
    int m_generation = 0;
    std::string m_name;
    std::vector<std::string> m_values;
    std::vector<bool> m_set;
    std::vector<Oid> m_types;
    std::vector<int> m_formats;
    Result m_result;
    int m_row = -1;
};

} // namespace

// Rewrites '?' placeholders as PostgreSQL's '$' ones in a single pass, copying everything between
// quotes unchanged.
std::string postgresParameters(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size() + 8);
    char quote = 0;
    int next = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            // A doubled quote inside a literal, as in 'it''s', closes and at once reopens it, so
            // the state is right again after the pair.
            if (c == quote)
                quote = 0;
            out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        out += '$';
        // For "?12" only the mark is replaced; the following passes copy the digits, giving "$12".
        if (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9')
            continue;
        // Bare marks are numbered in order, so "a = ? AND b = ?" becomes "a = $1 AND b = $2".
        out += std::to_string(++next);
    }
    return out;
}

PostgresConnection::PostgresConnection(std::string_view conninfo)
{
    // "postgresql:" alone leaves everything to the environment and the service file.
    std::string info(conninfo);
    if (info == "postgresql:" || info == "postgres:")
        info.clear();
    m_conn = PQconnectdb(info.c_str());
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // Copied before PQfinish() frees the connection that holds the text.
        const std::string why = message(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw DatabaseError("cannot connect to the database: " + why);
    }
    // Notices (a table that already exists...) are not ours to print.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    setUpSession();
    // Created once per database, by whichever server comes first.
    exec("SELECT pg_advisory_lock(7210025)");
    try {
        // The strength setting level2 ignores case but not accents, and only a non-deterministic
        // collation lets differing bytes compare equal. Unquoted names fold to lower case, so
        // COLLATE NOCASE in the stores' statements finds this one.
        exec("CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false)");
        exec("CREATE TABLE IF NOT EXISTS larkloom_schema (version BIGINT NOT NULL)");
        // Adds the single version row only to an empty table, so a new store reads as version 0
        // and an existing version is left alone.
        exec("INSERT INTO larkloom_schema SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM larkloom_schema)");
    } catch (...) {
        // The advisory lock belongs to the session, not to a transaction, so a failure does not
        // release it by itself and other servers would go on waiting.
        exec("SELECT pg_advisory_unlock(7210025)");
        throw;
    }
    exec("SELECT pg_advisory_unlock(7210025)");
}

PostgresConnection::~PostgresConnection() { PQfinish(m_conn); }

std::unique_ptr<StatementBackend> PostgresConnection::prepare(std::string_view sql, bool keep)
{
    return std::make_unique<PostgresStatement>(*this, sql, keep);
}

void PostgresConnection::reconnectIfLost()
{
    if (PQstatus(m_conn) != CONNECTION_BAD)
        return;
    // Connects again with the same parameters but as a new session: its prepared statements and
    // settings are gone, hence the new generation and setUpSession().
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw DatabaseError("the connection to the database is lost: " + message(m_conn));
    ++m_generation;
    setUpSession();
}

void PostgresConnection::setUpSession()
{
    // The stores' texts are bytes (DOS code pages, UTF-8, whatever a record held), as SQLite
    // keeps them; Latin-1 maps every byte to a character and back, so each survives a UTF-8
    // (or SQL_ASCII) database unchanged.
    if (PQsetClientEncoding(m_conn, "LATIN1") != 0)
        throw DatabaseError("the database cannot take texts as Latin-1: " + message(m_conn));
    exec("SET client_min_messages = warning");
}

void PostgresConnection::exec(std::string_view sql)
{
    reconnectIfLost();
    const std::string text(sql);
    // PQexec() takes several statements in one text, as a schema step may need, but wants a
    // zero-terminated string, hence the copy above.
    Result r(PQexec(m_conn, text.c_str()));
    check(m_conn, r.get(), "exec");
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
        // Empty for commands without a row count, such as CREATE or SET; after an UPDATE of three
        // rows it is "3".
        const char* rows = PQcmdTuples(r.get());
        if (rows && *rows)
            changed(std::atoi(rows));
    }
}

// Neither reconnects nor checks the result: Database::transaction() calls it while handling an
// exception, and throwing here would replace the original error.
void PostgresConnection::rollback()
{
    // A broken connection has no transaction left to roll back; the failure is reported already.
    Result r(PQexec(m_conn, "ROLLBACK"));
}

int PostgresConnection::version()
{
    Result r(PQexec(m_conn, "SELECT version FROM larkloom_schema"));
    check(m_conn, r.get(), "version");
    return PQntuples(r.get()) > 0 ? std::atoi(PQgetvalue(r.get(), 0, 0)) : 0;
}

void PostgresConnection::setVersion(int version) { exec("UPDATE larkloom_schema SET version = " + std::to_string(version)); }

// EXCLUSIVE conflicts with itself and with updates of the table but still lets others read the
// version; it is held until the transaction ends.
void PostgresConnection::lockSchema() { exec("LOCK TABLE larkloom_schema IN EXCLUSIVE MODE"); }

std::string PostgresConnection::schemaText(std::string_view text) const
{
    // The schema is written in SQLite's words; these are the same things in PostgreSQL's.
    static constexpr std::pair<std::string_view, std::string_view> words[] = {
        {"INTEGER PRIMARY KEY AUTOINCREMENT", "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
        {"INTEGER", "BIGINT"},
        {"BLOB", "BYTEA"},
        {"ORDER BY rowid", "ORDER BY ctid"},
    };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        // The first match wins, so the long AUTOINCREMENT phrase has to stand before plain INTEGER
        // in the list, or only its first word would be replaced.
        for (const auto& [from, to] : words) {
            // Replaces whole words only: the neighbours on both sides must not be letters, digits
            // or '_', so BLOB changes but BLOBS and MY_BLOB do not.
            if (text.substr(i).starts_with(from)
                && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))
                && (i + from.size() == text.size()
                    || !(std::isalnum(static_cast<unsigned char>(text[i + from.size()])) || text[i + from.size()] == '_'))) {
                out += to;
                // Skips past the matched source text; the replacement goes straight to out and is
                // not scanned again.
                i += from.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// Reads the sequence behind the table's id column rather than the highest id present, so ids of
// deleted rows still count; a sequence not used yet gives NULL, which becomes 0.
std::int64_t PostgresConnection::lastId(std::string_view table)
{
    PostgresStatement st(*this,
                         "SELECT coalesce(pg_sequence_last_value(pg_get_serial_sequence(?1, 'id')::regclass), 0)", false);
    st.bindText(1, table);
    st.step();
    return st.integer(0);
}

void PostgresConnection::setLastId(std::string_view table, std::int64_t id)
{
    // Such a sequence starts at 1 and setval() refuses anything lower, so 0, meaning no id given
    // yet, leaves it untouched.
    if (id <= 0)
        return;
    // Marks id as already given: after setting 41 the next row gets 42.
    PostgresStatement st(*this, "SELECT setval(pg_get_serial_sequence(?1, 'id'), ?2)", false);
    st.bindText(1, table);
    st.bind(2, id);
    st.step();
}

} // namespace server
