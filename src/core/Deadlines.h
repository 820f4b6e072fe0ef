#pragma once
// How long the program waits for the database, in one place.
//
// A clerk who clicks 刷新 waits for another workstation's lock as long as the engine waits for
// it, and then for the work itself; past about half a minute more the window is taken for
// frozen and the program killed. So a window's statements are held to that: the server cancels
// one that runs longer, and a server that sends nothing at all for a little longer (a stalled
// link whose far end still acknowledges, which no keepalive notices) is given up as lost. Only
// the runs of reports the user asked for (SqlLongWork) may take minutes.
namespace deadline {

// The engine's own wait for another workstation's lock: PostgreSQL's lock_timeout, SQLite's
// busy timeout.
constexpr int kLockWaitMs = 5000;

// A window's statement on the server (statement_timeout): the lock wait and 20 s of work.
constexpr int kStatementMs = 25000;
// How long a window's read waits for the server to send anything before the link is cut and
// the read told as a lost connection: a little beyond kStatementMs, so that a slow statement is
// answered by the server's own cancel and only a dead link meets this.
constexpr int kAnswerWaitMs = 30000;
// Opening the connection again after a loss (libpq's connect_timeout, whole seconds, at least
// 2): the lost read, the new connection and the telling stay within the lock wait and 30 s.
constexpr int kReconnectWaitS = 5;

// A report the user asked to run: its statement may run for minutes on the server, and the
// read waits that long and a little more. The bound is the report's own statements' (SET LOCAL
// in the transaction that runs them, see SqlLongWork): it ends with the report, whatever the
// report met, and the next window's statement is held to kStatementMs again.
constexpr int kLongStatementMs = 200000;
constexpr int kLongAnswerWaitMs = 215000;
// A saved report opened in a list of them: a stored text that may not be what it was when it
// was saved, stopped on the server (or by SQLite's own check of the time) after this.
constexpr int kSavedReportMs = 30000;

} // namespace deadline
