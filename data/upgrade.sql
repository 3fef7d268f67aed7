-- The steps that bring a shop's database to the tables of schema.sql, as
-- nubora-upgrade (tools/upgrade) takes them: in this order, each only where
-- the database lacks what it adds, one statement at a time. Every statement
-- also leaves alone what is already there, so the file may be run whole by
-- hand too (mariadb nubora < upgrade.sql); the unique index then fails on the
-- first name held twice, where the tool lists them all first.
--
-- Online, while the workstations work:
--   * A key column (users.id, log.id, reboot.folio, paises.id) rebuilds its
--     table in place with LOCK=SHARED: reads go on, and writes to that table
--     wait until the rebuild ends (under a second a million rows on a small
--     server). The server adds no AUTO_INCREMENT column with LOCK=NONE.
--     Rows are numbered in the order they were stored.
--   * An index is built with LOCK=NONE: reads and writes go on.
--   * A workstation that read the table before its key existed goes on
--     finding its rows by every column, which the key column leaves as they
--     were; one that reads it afterwards finds them by the key.
-- Columns that a shop keeps in a type of its own are left as they are: money
-- and quantities as DOUBLE (converting them would round stored values),
-- reboot.id as an integer. nubora works with either.

-- step users.id: users gets its key, id
ALTER TABLE users ADD COLUMN IF NOT EXISTS id INT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST,
  ALGORITHM=INPLACE, LOCK=SHARED;

-- step log.id: log gets its key, id
ALTER TABLE log ADD COLUMN IF NOT EXISTS id INT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST,
  ALGORITHM=INPLACE, LOCK=SHARED;

-- step reboot.folio: reboot gets its key, folio
ALTER TABLE reboot ADD COLUMN IF NOT EXISTS folio INT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST,
  ALGORITHM=INPLACE, LOCK=SHARED;

-- step paises.id: paises gets its key, id
ALTER TABLE paises ADD COLUMN IF NOT EXISTS id INT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST,
  ALGORITHM=INPLACE, LOCK=SHARED;

-- step log_estado: log gets the index log_estado (the connected users)
ALTER TABLE log ADD INDEX IF NOT EXISTS log_estado (estado), ALGORITHM=INPLACE, LOCK=NONE;

-- step users_usuario: users gets the unique index users_usuario (one account a name)
ALTER TABLE users ADD UNIQUE INDEX IF NOT EXISTS users_usuario (usuario), ALGORITHM=INPLACE, LOCK=NONE;

-- step esquema: the version of the schema, recorded in esquema
CREATE TABLE IF NOT EXISTS esquema (
  version INT NOT NULL,
  PRIMARY KEY (version)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT IGNORE INTO esquema (version) VALUES (4);
