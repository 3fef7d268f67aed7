// nubora's data layer: what every window may rely on when it reads and
// writes the shared database. Include this header; the pieces are
//   Connection   the one session with the server (db1)          connection.h
//   Field        a column and its value in the current row      field.h
//   Dataset      rows, current row, state and operations        dataset.h
//     Query      read-only, runs its text                       query.h
//     Table      a whole table, writes its changes back         table.h
//   DataSource   what controls and detail datasets bind to      datasource.h
//   BusyScope    the busy hook around every round trip          busy.h
//   passwords    the hashes kept in users.password              passwords.h
//   user names   when two names in users.usuario are one, and   usernames.h
//                which names no user may have
// Every message text comes from messages.h; text crosses the wire in
// latin1.h. The layer knows nothing of windows, and none of these headers
// includes the client library (<mysql.h>): its session and results stay
// inside the layer (connection_p.h, for the layer's sources and tests).
//
// Connect
//   Host, Port, Database, Login, Password, each cut to 255 characters. A
//   Port that is no whole number: "'%s' is not a valid integer value". A
//   refused connect raises the client library's text; the connection stays
//   closed. One session, the database selected at connect, latin1 set as a
//   client option, UPDATEs counting found rows, the lock waits set by the
//   connect itself. No statement follows.
// Waits and lost sessions
//   The host name is looked up within 5 s, a connect takes at most 10 s,
//   each read or write of a statement at most 20 s, a row or table another
//   session holds is waited for at most 10 s ("another session holds these
//   rows", in nubora's words). A statement that finds
//   the session lost ("gone away", "lost connection", a timeout) fails as
//   any other; the next statement first reconnects with the same
//   properties (one attempt). No statement is ever sent twice on its own.
//   Rows and pending changes live on the client and survive a reconnect.
// A write whose outcome is unknown is never applied twice
//   A table's INSERT, UPDATE or DELETE that loses the session after it was
//   sent may have been stored. The table's next write first waits until
//   that statement has ended on the server (its session's thread gone from
//   the process list, or the server restarted since). The INSERT posted
//   again (the same pending row, or after a cancel a new one of the same
//   values) is then looked for: the row with exactly the values sent (text
//   byte for byte) and, where the server fills an auto-increment key, a key
//   above the highest one read just before the send (one SELECT MAX per
//   insert, an index lookup). A table without such a key reads nothing
//   before the send: only after a lost answer is a row of exactly those
//   values looked for (SELECT 1 ... LIMIT 1), and one there is the row
//   stored, since a table without a key cannot tell identical rows apart
//   (an UPDATE or DELETE of one reaches each). Found: it becomes the
//   stored row, its key read back, what was assigned since written by
//   UPDATE. Not found: inserted once. An UPDATE is sent again; finding no
//   row is no failure when the new values are stored. A DELETE is sent
//   again; finding no row is done. Statements run by a query are the
//   caller's to repeat. A table's own rule on its rows (the user names of
//   UsersTable) is checked just before an INSERT or UPDATE goes: after a
//   lost INSERT once it was found not stored, never before the same
//   UPDATE sent again.
// Open
//   A table reads SELECT * FROM it; a query runs its text ('?' parameters
//   are sent as escaped literals). The whole result is stored; the dataset
//   stands on its first row. A table told not to keep its read rows
//   (Table::setKeepReadRows(false): the login records) sends SELECT * FROM
//   it LIMIT 0 instead: the server sends the columns, no row, and the
//   table opens without rows, the same columns, kinds, flags and key, and
//   holds only the rows it inserts. Showing every row
//   (no master, or a closed one) costs the same for any number of rows. Server types become field kinds. Declared
//   fields: "name: Field '%s' not found", "name: Type mismatch for field
//   '%s', expecting: %s actual: %s".
// States and operations
//   Inactive, Browse, Edit, Insert. insert; edit (an empty dataset starts
//   an insert; a pending change stays as it is; a table first reads the
//   row again, see "Other workstations"); post; cancel;
//   deleteRecord; locate (whole value, optionally in upper case); first,
//   last, next, prior, eof/bof; recordCount (the rows shown); refresh (back
//   to the row with the same key). Moving, insert and refresh first
//   complete a pending change: posted when anything was assigned, dropped
//   otherwise. Before either, the controls assign the text typed into them
//   (updatingRecord). Closing or destroying drops it. Queries refuse changes with
//   "name: Cannot modify a read-only dataset". Query::reopen is setSql then
//   open in one step: an open query's details and grids go from its old
//   rows to the new ones at once, never seeing it closed in between; it
//   ends as the two steps would (closed when the new text fails).
// Post (Table)
//   INSERT naming every column, NULL for those not assigned, the
//   auto-increment value read back; UPDATE of the changed columns only,
//   nothing sent when none changed; DELETE. Rows are found by the primary
//   key, else the first unique index, else every column but long text and
//   BLOBs (IS NULL for NULL). An UPDATE that finds no row: "Error while
//   posting updates". Values go as NULL, numbers with ".", strings escaped
//   by the client library, dates 'YYYY-MM-DD', times 'HH:MM:SS'. A refused
//   statement raises "name: server text", stores nothing and keeps the row
//   pending. An empty required field: "Field '%s' must have a value", and
//   the field asks its control for the focus (focusRequested). A text is
//   cut to a string field's width; a float field refuses what is no number:
//   "'%s' is not a valid floating point value for field '%s'".
// Master-detail
//   A detail shows the rows whose link field equals the master's current
//   value, as exact text, NULL matching NULL; every row while the master is
//   closed, none while it is open without rows. Before it follows the
//   master (row change, open, close, its data source given another
//   dataset) it completes its pending change; that data source's controls
//   hear of the new dataset once every detail has followed. The dataset
//   code keeps this rule; a data source only relays. A detail follows
//   through an index: the cost is the rows that match, one copy of their
//   row numbers. A table
//   detail set to fetch missing rows reads the rows of a value it has none
//   of (see "Other workstations"). A detail that fails to follow (that
//   read refused) shows none, stands on no row and tells its controls; its
//   siblings and its own details follow all the same, the master stays
//   where it moved (or the operation that moved it, a post or a delete,
//   stays done), and then the first failure is raised.
// Other workstations
//   Every workstation reads its rows when a dataset opens and meets the
//   others only through the server's rows. Two reads keep a window that
//   browses and edits rows by key (the inventory window; a customer,
//   supplier or bank window that follows a search or a list) from working
//   on what it read long ago:
//   - An edit starts from the stored row. Table::edit (Dataset::edit) first
//     reads the current row by its key (rowKey(): primary key, else first
//     unique index, else every column but long text and BLOBs compared
//     exactly) and takes those values as the ones last read: controls and
//     grids show them, details whose link value changed follow, and the
//     UPDATE sends what the user changed against them. One SELECT per edit
//     started (an edit already pending reads nothing). A row the server no
//     longer has keeps the values last read; saving it fails with "Error
//     while posting updates" and the change stays pending. A refused read
//     raises "name: server text" and the dataset stays browsing. Between
//     that read and the save, another workstation's save of the same row
//     stands for every column this edit does not change; for a column both
//     change, the later save wins.
//   - Table::setFetchMissingRows(true): a detail whose master stands on a
//     value (not NULL) that has no rows here reads the rows holding it
//     (SELECT ... WHERE link = value), keeps them with its other rows and
//     shows them, so that a row another workstation added is found, and
//     edited instead of inserted again. A row already here under another
//     value takes the stored one. A value with rows here costs no server
//     work; a value the server has no rows of either is asked again each
//     time the master comes to it. Off by default: a detail that must show
//     only the rows of its open keeps the default.
// Transactions and busy
//   No BEGIN, COMMIT or ROLLBACK is ever sent: every statement takes effect
//   when it has run. The busy hook is called around every round trip.
// Text
//   latin1 on the wire, Unicode in the program. A character that latin1
//   cannot hold is refused with a message naming the field; nothing is
//   written.
#pragma once

#include "accounts.h"
#include "busy.h"
#include "connection.h"
#include "dataset.h"
#include "datasource.h"
#include "error.h"
#include "field.h"
#include "messages.h"
#include "passwords.h"
#include "query.h"
#include "table.h"
#include "transaction.h"
#include "usernames.h"
