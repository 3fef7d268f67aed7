-- nubora "cuentas del servidor": the server judges every right.
--
-- Each user signs in with a server account of their own, named as the user
-- in lower case (users.usuario "Caja1" signs in as 'caja1'@'%', with the
-- ed25519 plugin, over TLS), and each group is a role holding what the
-- windows of that group's menus need:
--   Sesion    every signed-in user: read the mode, the users without their
--             passwords, the login records and reboot; write its own login
--             record and its own sign-out stamp
--   Vendedor  Sesion, and the customers ("Clientes")
--   Contador  Sesion, and "Herramientas": the login log, the connected users
--             and blocking, user administration, stopping and resuming
--   Admin     Vendedor and Contador, and products, suppliers and bank accounts
-- A group text gets the role of the menus it shows: "Vendedor", "Contador",
-- any non-empty part of the word "Admin" (case counts), else Sesion.
--
-- Users and their accounts change only through the procedures
-- usuario_agregar, usuario_guardar and usuario_eliminar, which change the
-- users row and the account together and undo the one when the other fails;
-- no role writes users itself. users.password holds no password in this
-- mode: it is always empty.
--
-- What no session of the mode's accounts can do to the others:
--   * hold a lock for long: every account of the mode (the users' and the
--     profile's) has MAX_STATEMENT_TIME 20, nubora's own wait for an answer,
--     and the server itself (the event cuentas_vigilar, every second) ends a
--     session of theirs whose transaction has held locks for more than 5 s
--     without waiting for a lock, which a session cannot lift with SET
--     SESSION. A statement that waits behind it goes on within 6 s, inside
--     nubora's 10 s wait for a held row;
--   * take every connection: MAX_USER_CONNECTIONS 10 for each user's account
--     (a user signed in at a few workstations, and room for connections a
--     broken network left behind until the server drops them), and for the
--     profile account @perfil_conexiones (200 unless set: every workstation
--     at the login dialog at once holds one), far below the server's
--     max_connections;
--   * outlive a removal or a change of group: usuario_eliminar and
--     usuario_guardar (a new group) end every session of the user's account,
--     on this server at once and on the other nodes of a cluster within a
--     second (the table cortes, read by each node's event); the next session
--     nubora opens has the new role;
--   * lock the workstations out: the profile account cannot ALTER USER
--     itself, but the server lets any account SET PASSWORD for itself and
--     nothing can stop that. The event puts the profile account's
--     credentials back as tools/accounts left them (table perfiles) within a
--     second, and notes it in the table avisos.
--
-- No crash leaves an account unlike its row: a procedure notes in cuentas
-- the step it is at (cuentas.paso); a new account is made locked and
-- unlocked only once its row and password are there, and a removal locks
-- the account first. The reconciliation (conciliar) runs at the start of
-- every procedure and every second in the event, so also right after the
-- server starts: it drops a registered account whose row is gone, gives
-- every other the role of its row's group, and locks one whose password a
-- step cut short may have left half set, until a password is given again
-- ("Guardar Cambios", tools/accounts password) or the same call is sent
-- again.
--
-- A password reaches the server in no log it writes (general, slow, binary,
-- server_audit): nubora asks for a one-time pad (sobre_nuevo(), in the
-- answer to a SELECT, which no log keeps) and sends the password
-- XOR-ed with it; the procedure opens it (abrir_sobre) and sets it with
-- ALTER USER ... USING PASSWORD(...), which the audit plugin masks and the
-- general log never sees (it logs only what clients send), with the binary
-- log and the slow log off for that one statement. The key the server keeps
-- (ed25519's, an unsalted, fast function of the password) never crosses in
-- a statement either.
--
-- The profile account (the one in hosts.sfl) keeps only SELECT on `modo`,
-- which is all the login dialog reads before a user is known.
--
-- Run by the server's administrator in the shop's database, after setting
-- the profile account, for example
--     SET @perfil_usuario = 'caja', @perfil_host = '%';
--     SOURCE data/accounts.sql
-- (a client that SOURCEs a file goes on after an error: the script then
-- changes no account and leaves the mode off). tools/accounts does this for
-- you, and gives the profile account the ed25519 plugin with its password
-- (enable --profile-password), which this script cannot know. Running it
-- again is harmless. The server needs the plugin, plugin_load_add =
-- auth_ed25519, and the event scheduler, event_scheduler = ON, in its
-- settings. The script reads its statements in an SQL mode of its own,
-- whatever the session's (and gives the session its own back at the end).
-- Roles and accounts belong to the whole server (or cluster): one shop
-- database per server in this mode; on a cluster the script runs once
-- against each node, since the event runs only on the nodes it was turned
-- on for (below). Undo: data/accounts-undo.sql.

SET @nubora_modo_sesion = @@SESSION.sql_mode;
SET SESSION sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION';
-- 1 once the checks below have passed: a client that SOURCEs this file goes
-- on after an error, and then no account and no mode change (each block
-- that changes them asks).
SET @nubora_listo = 0;

DELIMITER ;;

-- Stop before anything changes when the settings are missing, name what no
-- statement may hold, or the server lacks what the mode needs; and when a
-- user's name cannot be an account's (the pattern of nombre_valido, below).
BEGIN NOT ATOMIC
  DECLARE malo VARCHAR(30) CHARACTER SET latin1 DEFAULT NULL;
  IF @perfil_usuario IS NULL OR @perfil_host IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'set @perfil_usuario and @perfil_host to the profile account first';
  END IF;
  IF CAST(@perfil_usuario AS BINARY) NOT REGEXP '^[A-Za-z0-9_.-]{1,80}$'
     OR CAST(@perfil_host AS BINARY) NOT REGEXP '^[A-Za-z0-9_.%:/-]{1,255}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
      'the profile account is letters, digits, ''_'', ''.'' and ''-'' (its host also ''%'', '':'' and ''/'')';
  END IF;
  IF @perfil_conexiones IS NOT NULL AND CAST(@perfil_conexiones AS CHAR) NOT REGEXP '^[1-9][0-9]{0,4}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '@perfil_conexiones is a whole number from 1 to 99999';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.PLUGINS
                 WHERE PLUGIN_NAME = 'ed25519' AND PLUGIN_STATUS = 'ACTIVE') THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the server lacks the ed25519 plugin: plugin_load_add = auth_ed25519';
  END IF;
  IF @@GLOBAL.event_scheduler <> 'ON' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the server''s event scheduler is off: event_scheduler = ON in its settings';
  END IF;
  SELECT usuario INTO malo FROM users
    WHERE CAST(usuario AS BINARY) NOT REGEXP
      '^[0-9A-Za-z._@\\xC0-\\xD6\\xD8-\\xF6\\xF8-\\xFF-]([0-9A-Za-z._@ \\xC0-\\xD6\\xD8-\\xF6\\xF8-\\xFF-]{0,78}[0-9A-Za-z._@\\xC0-\\xD6\\xD8-\\xF6\\xF8-\\xFF-])?$'
    LIMIT 1;
  IF malo IS NOT NULL THEN
    SET @mensaje = CONCAT('the user ', HEX(malo), ' (hexadecimal) has a name no server account may have ',
                          '(letters, digits, ''.'', ''_'', ''@'', ''-'', a space inside): rename that user first');
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = @mensaje;
  END IF;
  SET @nubora_listo = 1;
END;;

DELIMITER ;

-- The mode: a row here is the mode on. Read by the login dialog.
CREATE TABLE IF NOT EXISTS modo (
  nombre VARCHAR(40) NOT NULL,
  PRIMARY KEY (nombre)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- The accounts nubora made: the procedures change or drop no other. While
-- a procedure works on one, paso says its step (paso_clave: the call sets a
-- password; paso_nodo, paso_conexion, paso_desde: where and since when);
-- solicitud is the mark of the call that made it, by which the same call
-- sent again after a lost answer knows its work; bloqueada: nubora locked
-- it (a step cut short), and a password given unlocks it.
CREATE TABLE IF NOT EXISTS cuentas (
  cuenta VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (cuenta)
) ENGINE=InnoDB;
ALTER TABLE cuentas
  ADD COLUMN IF NOT EXISTS solicitud CHAR(32) CHARACTER SET ascii NULL,
  ADD COLUMN IF NOT EXISTS paso VARCHAR(40) CHARACTER SET ascii NULL,
  ADD COLUMN IF NOT EXISTS paso_clave TINYINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS paso_nodo VARCHAR(200) CHARACTER SET utf8mb4 NULL,
  ADD COLUMN IF NOT EXISTS paso_conexion BIGINT UNSIGNED NULL,
  ADD COLUMN IF NOT EXISTS paso_desde DATETIME(6) NULL,
  ADD COLUMN IF NOT EXISTS bloqueada TINYINT NOT NULL DEFAULT 0;

-- The profile accounts of the workstations, with the credentials
-- tools/accounts gave them (plugin and authentication string) and, for
-- data/accounts-undo.sql, their TLS requirement and limits before the mode.
CREATE TABLE IF NOT EXISTS perfiles (
  usuario VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  host VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  plugin VARCHAR(64) CHARACTER SET ascii NULL,
  clave VARCHAR(256) CHARACTER SET ascii COLLATE ascii_bin NULL,
  ssl_antes VARCHAR(16) CHARACTER SET ascii NULL,
  conexiones_antes INT NULL,
  tiempo_antes DOUBLE NULL,
  PRIMARY KEY (usuario, host)
) ENGINE=InnoDB;

-- Sessions to end: every session of the account on each node, made before
-- desde (on the node that wrote the row, nodo: those up to the connection
-- hasta_conexion). Each node notes in cortes_hechos that it has done it.
CREATE TABLE IF NOT EXISTS cortes (
  id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  cuenta VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  desde DATETIME(6) NOT NULL,
  nodo VARCHAR(200) CHARACTER SET utf8mb4 NOT NULL,
  hasta_conexion BIGINT UNSIGNED NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB;
CREATE TABLE IF NOT EXISTS cortes_hechos (
  corte BIGINT UNSIGNED NOT NULL,
  nodo VARCHAR(200) CHARACTER SET utf8mb4 NOT NULL,
  PRIMARY KEY (corte, nodo)
) ENGINE=InnoDB;

-- What the server did on its own that the administrator should know:
-- tools/accounts status shows the latest.
CREATE TABLE IF NOT EXISTS avisos (
  id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  cuando DATETIME NOT NULL,
  cuenta VARCHAR(340) CHARACTER SET utf8mb4 NOT NULL,
  aviso VARCHAR(255) CHARACTER SET utf8mb4 NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB;

CREATE ROLE IF NOT EXISTS Sesion;
CREATE ROLE IF NOT EXISTS Vendedor;
CREATE ROLE IF NOT EXISTS Contador;
CREATE ROLE IF NOT EXISTS Admin;

-- The definer of the procedures, triggers and the event: it signs in
-- nowhere. Beyond the tables, it may make and change accounts, see every
-- session and end one (PROCESS, CONNECTION ADMIN: the sessions of a user
-- removed or moved, a transaction left open), and leave a password
-- statement out of the binary log (BINLOG ADMIN, for SET sql_log_bin).
CREATE USER IF NOT EXISTS 'nubora_cuentas'@'localhost' ACCOUNT LOCK;
GRANT CREATE USER, PROCESS, CONNECTION ADMIN, BINLOG ADMIN ON *.* TO 'nubora_cuentas'@'localhost';
GRANT SELECT ON mysql.global_priv TO 'nubora_cuentas'@'localhost';
GRANT SELECT ON mysql.roles_mapping TO 'nubora_cuentas'@'localhost';
-- SET DEFAULT ROLE ... FOR another account asks for UPDATE on the
-- database mysql; the definer runs nothing but the code below.
GRANT UPDATE ON mysql.* TO 'nubora_cuentas'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON users TO 'nubora_cuentas'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON cuentas TO 'nubora_cuentas'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON perfiles TO 'nubora_cuentas'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON cortes TO 'nubora_cuentas'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON cortes_hechos TO 'nubora_cuentas'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON avisos TO 'nubora_cuentas'@'localhost';
GRANT SELECT, TRIGGER ON log TO 'nubora_cuentas'@'localhost';
-- Its own procedures and functions, which call one another, and its event.
GRANT EXECUTE, EVENT ON * TO 'nubora_cuentas'@'localhost';
GRANT Sesion TO 'nubora_cuentas'@'localhost' WITH ADMIN OPTION;
GRANT Vendedor TO 'nubora_cuentas'@'localhost' WITH ADMIN OPTION;
GRANT Contador TO 'nubora_cuentas'@'localhost' WITH ADMIN OPTION;
GRANT Admin TO 'nubora_cuentas'@'localhost' WITH ADMIN OPTION;

DELIMITER ;;

-- The role of a group, by the rule of the menus.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION rol_de_grupo(g VARCHAR(20) CHARACTER SET latin1) RETURNS VARCHAR(8) CHARACTER SET latin1
DETERMINISTIC
RETURN CASE
  WHEN g IS NULL OR CHAR_LENGTH(g) = 0 THEN 'Sesion'
  WHEN LOCATE(CAST(g AS BINARY), CAST('Admin' AS BINARY)) > 0 THEN 'Admin'
  WHEN CAST(g AS BINARY) = CAST('Vendedor' AS BINARY) THEN 'Vendedor'
  WHEN CAST(g AS BINARY) = CAST('Contador' AS BINARY) THEN 'Contador'
  ELSE 'Sesion'
END;;

-- Whether a user's name may be an account's, on the latin1 bytes: letters
-- (also the accented ones of latin1), digits, '.', '_', '@' and '-', and
-- spaces inside; from 1 to 80 characters. No quote, backslash, backtick,
-- '%', control character or other byte can reach a statement built here.
-- The same pattern stops data/accounts.sql before anything changes.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION nombre_valido(u VARCHAR(80) CHARACTER SET latin1) RETURNS INT
DETERMINISTIC
RETURN u IS NOT NULL AND CAST(u AS BINARY) REGEXP
  '^[0-9A-Za-z._@\\xC0-\\xD6\\xD8-\\xF6\\xF8-\\xFF-]([0-9A-Za-z._@ \\xC0-\\xD6\\xD8-\\xF6\\xF8-\\xFF-]{0,78}[0-9A-Za-z._@\\xC0-\\xD6\\xD8-\\xF6\\xF8-\\xFF-])?$';;

-- A user's name checked before any statement is built of it: a name that
-- could pass for another's, then one no account may have.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE comprobar_nombre(p_usuario VARCHAR(30) CHARACTER SET latin1)
BEGIN
  IF p_usuario IS NULL OR CHAR_LENGTH(TRIM(p_usuario)) = 0 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Un usuario necesita un nombre';
  END IF;
  -- A name that could pass for another's, on the latin1 bytes received: a
  -- blank at either end, or a control character (0x00-0x1F, 0x7F, the C1
  -- range 0x80-0x9F), the no-break space (0xA0) or the soft hyphen (0xAD)
  -- anywhere.
  IF CAST(p_usuario AS BINARY) REGEXP '^ | $|[\\x00-\\x1F\\x7F-\\x9F\\xA0\\xAD]' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
      'El nombre de usuario no puede empezar ni terminar con espacios, ni llevar espacios especiales, caracteres invisibles ni caracteres de control';
  END IF;
  IF NOT nombre_valido(p_usuario) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
      'El nombre de usuario solo puede llevar letras, números, espacios y los signos . _ @ -';
  END IF;
END;;

-- The account of a user name.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION cuenta_de(usuario VARCHAR(30) CHARACTER SET latin1) RETURNS VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin
DETERMINISTIC
RETURN LOWER(CONVERT(usuario USING utf8mb4));;

-- 'cuenta'@'%' as a statement names it, quoted the same under any SQL mode:
-- only for a name nombre_valido let through (NULL, which no statement
-- takes, for any other).
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION cuenta_sql(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin) RETURNS VARCHAR(100) CHARACTER SET utf8mb4
DETERMINISTIC
RETURN IF(nombre_valido(CONVERT(c USING latin1)) AND CONVERT(CONVERT(c USING latin1) USING utf8mb4) = c,
          CONCAT('''', c, '''@''%'''), NULL);;

-- Runs antes + 'cuenta'@'%' + despues: a statement on a nubora account
-- (EXECUTE IMMEDIATE takes no stored function in its text).
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE orden_cuenta(antes VARCHAR(40), c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, despues VARCHAR(200))
BEGIN
  IF cuenta_sql(c) IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'El nombre de usuario solo puede llevar letras, números, espacios y los signos . _ @ -';
  END IF;
  SET @nubora_orden = CONCAT(antes, cuenta_sql(c), despues);
  EXECUTE IMMEDIATE @nubora_orden;
  SET @nubora_orden = NULL;
END;;

CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION clave_de(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin) RETURNS TEXT
READS SQL DATA
RETURN (SELECT JSON_VALUE(Priv, '$.authentication_string') FROM mysql.global_priv
        WHERE User = c AND Host = '%');;

CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION bloqueada(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin) RETURNS INT
READS SQL DATA
RETURN COALESCE((SELECT JSON_VALUE(Priv, '$.account_locked') IN ('1', 'true') FROM mysql.global_priv
                 WHERE User = c AND Host = '%'), 0);;

-- This server, as the tables cortes and cuentas name it: its node's name in
-- a cluster, else its host and port.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION nodo_actual() RETURNS VARCHAR(200) CHARACTER SET utf8mb4
NOT DETERMINISTIC NO SQL
RETURN IF(@@GLOBAL.wsrep_on, @@GLOBAL.wsrep_node_name, CONCAT(@@hostname, ':', @@port));;

-- When this server started.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION arranque() RETURNS DATETIME(6)
NOT DETERMINISTIC READS SQL DATA
RETURN NOW(6) - INTERVAL (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS
                          WHERE VARIABLE_NAME = 'UPTIME') + 1 SECOND;;

-- The lock that lets one account change at a time run on this server (the
-- procedures, the reconciliation, tools/accounts setting a password).
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION candado() RETURNS VARCHAR(100) CHARACTER SET utf8mb4
NOT DETERMINISTIC NO SQL
RETURN CONCAT('nubora_cuentas.', DATABASE());;

CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE tomar_candado()
BEGIN
  IF NOT COALESCE(GET_LOCK(candado(), 15), 0) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Otro cambio de usuarios sigue en curso; intente de nuevo en un momento';
  END IF;
END;;

-- A note for the administrator; the same one again within a minute is not
-- written twice.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE avisar(p_cuenta VARCHAR(340) CHARACTER SET utf8mb4, p_aviso VARCHAR(255) CHARACTER SET utf8mb4)
MODIFIES SQL DATA
BEGIN
  IF NOT EXISTS (SELECT 1 FROM avisos WHERE cuenta = p_cuenta AND aviso = p_aviso
                 AND cuando > NOW() - INTERVAL 1 MINUTE) THEN
    INSERT INTO avisos (cuando, cuenta, aviso) VALUES (NOW(), p_cuenta, p_aviso);
  END IF;
END;;

-- The key of a password as the ed25519 plugin keeps it: 43 characters of
-- base64. A call may still give the key itself (an administrator's own
-- script); nubora sends a sealed password instead (below), since the key
-- would stay in the server's logs.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION es_clave(k VARCHAR(400)) RETURNS INT
DETERMINISTIC
RETURN k IS NOT NULL AND CHAR_LENGTH(k) = 43 AND CAST(k AS BINARY) REGEXP '^[A-Za-z0-9+/]{43}$';;

-- A one-time pad for a password: 128 random bytes, kept in this session
-- only (@nubora_sobre) and given in the answer, which no log of the server
-- keeps. A sealed password is 'sobre:' + the call's mark (32 hexadecimal
-- digits, chosen by the caller) + ':' + 256 hexadecimal digits: the bytes
-- L, the password's L latin1 bytes (at most 127) and zeros to 128, each
-- XOR-ed with the pad's.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION sobre_nuevo() RETURNS VARCHAR(256) CHARACTER SET ascii
NOT DETERMINISTIC NO SQL
BEGIN
  SET @nubora_sobre = RANDOM_BYTES(128);
  RETURN HEX(@nubora_sobre);
END;;

CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION es_sobre(s VARCHAR(400)) RETURNS INT
DETERMINISTIC
RETURN s IS NOT NULL AND CAST(s AS BINARY) REGEXP '^sobre:[0-9a-f]{32}:[0-9A-Fa-f]{256}$';;

-- The mark of the call in a sealed password (NULL for a key).
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION solicitud_de(s VARCHAR(400)) RETURNS CHAR(32) CHARACTER SET ascii
DETERMINISTIC
RETURN IF(es_sobre(s), SUBSTRING(s, 7, 32), NULL);;

-- A key, or a sealed password with its pad in this session.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE comprobar_clave(k VARCHAR(400))
BEGIN
  IF NOT es_clave(k) AND NOT es_sobre(k) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'La clave de la cuenta del servidor no es valida';
  END IF;
  IF es_sobre(k) AND (@nubora_sobre IS NULL OR LENGTH(@nubora_sobre) <> 128) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'La contraseña llegó sin su sobre; intente de nuevo';
  END IF;
END;;

-- The password in a sealed one, opened with this session's pad, which it
-- uses up. Its bytes live only in this function and the statement that
-- takes them.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION abrir_sobre(s VARCHAR(400)) RETURNS VARBINARY(127)
NOT DETERMINISTIC NO SQL
BEGIN
  DECLARE cifrado VARBINARY(128) DEFAULT UNHEX(SUBSTRING(s, 40));
  DECLARE sobre VARBINARY(128) DEFAULT @nubora_sobre;
  DECLARE claro VARBINARY(128) DEFAULT '';
  DECLARE i INT DEFAULT 0;
  SET @nubora_sobre = NULL;
  IF NOT es_sobre(s) OR sobre IS NULL OR LENGTH(sobre) <> 128 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'La contraseña llegó sin su sobre; intente de nuevo';
  END IF;
  WHILE i < 16 DO
    SET claro = CONCAT(claro, UNHEX(LPAD(HEX(
      CAST(CONV(HEX(SUBSTRING(cifrado, i * 8 + 1, 8)), 16, 10) AS UNSIGNED) ^
      CAST(CONV(HEX(SUBSTRING(sobre, i * 8 + 1, 8)), 16, 10) AS UNSIGNED)), 16, '0')));
    SET i = i + 1;
  END WHILE;
  IF ASCII(claro) > 127 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'La contraseña no llegó entera; intente de nuevo';
  END IF;
  RETURN SUBSTRING(claro, 2, ASCII(claro));
END;;

-- The account's password: a key as given, or a sealed password opened here;
-- its lock lifted too when 'desbloquear'. Neither the password nor its key
-- reaches a log: the general log logs only what clients send, the audit
-- plugin masks PASSWORD(...), and this one statement goes to neither the
-- binary log nor the slow log. (A key given in the call is in those logs
-- already, with the call.)
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE poner_clave(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, k VARCHAR(400), desbloquear INT)
BEGIN
  DECLARE antes_binlog INT DEFAULT @@SESSION.sql_log_bin;
  DECLARE antes_lento INT DEFAULT @@SESSION.log_slow_query;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    SET @nubora_orden = NULL;
    SET SESSION sql_log_bin = antes_binlog;
    SET SESSION log_slow_query = antes_lento;
    RESIGNAL;
  END;
  SET SESSION sql_log_bin = 0;
  SET SESSION log_slow_query = 0;
  -- Built in a user variable, not a local one: a statement of a procedure
  -- reaches the audit log with its local variables' values written in.
  IF es_clave(k) THEN
    SET @nubora_orden = CONCAT('ALTER USER ', cuenta_sql(c), ' IDENTIFIED VIA ed25519 USING ''', k, '''',
                               IF(desbloquear, ' ACCOUNT UNLOCK', ''));
  ELSE
    SET @nubora_orden = CONCAT('ALTER USER ', cuenta_sql(c), ' IDENTIFIED VIA ed25519 USING PASSWORD(',
                               QUOTE(abrir_sobre(k)), ')', IF(desbloquear, ' ACCOUNT UNLOCK', ''));
  END IF;
  EXECUTE IMMEDIATE @nubora_orden;
  SET @nubora_orden = NULL;
  SET SESSION sql_log_bin = antes_binlog;
  SET SESSION log_slow_query = antes_lento;
  IF desbloquear THEN UPDATE cuentas SET bloqueada = 0 WHERE cuenta = c AND bloqueada <> 0; END IF;
END;;

-- The step a procedure is at, for the reconciliation (NULL: done).
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE paso(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, p VARCHAR(40))
MODIFIES SQL DATA
UPDATE cuentas SET paso = p, paso_clave = IF(p IS NULL, 0, paso_clave),
                   paso_nodo = IF(p IS NULL, NULL, paso_nodo), paso_conexion = IF(p IS NULL, NULL, paso_conexion),
                   paso_desde = IF(p IS NULL, NULL, paso_desde)
  WHERE cuenta = c;;

-- Makes 'cuenta'@'%' hold role 'rol' (and only nubora's roles) as its default.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE dar_rol(cuenta VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, rol VARCHAR(8))
BEGIN
  DECLARE quien TEXT DEFAULT cuenta_sql(cuenta);
  DECLARE r VARCHAR(8);
  DECLARE fin INT DEFAULT 0;
  DECLARE roles CURSOR FOR
    SELECT Role FROM mysql.roles_mapping
    WHERE User = cuenta AND Host = '%' AND Role IN ('Sesion', 'Vendedor', 'Contador', 'Admin');
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
  IF rol NOT IN ('Sesion', 'Vendedor', 'Contador', 'Admin') THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Error while posting updates';
  END IF;
  OPEN roles;
  quitar: LOOP
    FETCH roles INTO r;
    IF fin THEN LEAVE quitar; END IF;
    IF r <> rol THEN EXECUTE IMMEDIATE CONCAT('REVOKE ', r, ' FROM ', quien); END IF;
  END LOOP;
  CLOSE roles;
  EXECUTE IMMEDIATE CONCAT('GRANT ', rol, ' TO ', quien);
  EXECUTE IMMEDIATE CONCAT('SET DEFAULT ROLE ', rol, ' FOR ', quien);
END;;

-- Whether the account holds exactly role 'rol' of nubora's, as its default.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION tiene_rol(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, rol VARCHAR(8)) RETURNS INT
READS SQL DATA
RETURN (SELECT JSON_VALUE(Priv, '$.default_role') FROM mysql.global_priv WHERE User = c AND Host = '%') <=> rol
       AND (SELECT COUNT(*) FROM mysql.roles_mapping
            WHERE User = c AND Host = '%' AND Role IN ('Sesion', 'Vendedor', 'Contador', 'Admin')) = 1
       AND EXISTS (SELECT 1 FROM mysql.roles_mapping WHERE User = c AND Host = '%' AND Role = rol);;

-- Ends every session of the account: at once those of this server (but the
-- caller's own, which must finish its call), and through the table cortes
-- the caller's on this server and those of the other nodes of a cluster,
-- within a second (vigilar, in each node's event).
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE terminar_sesiones(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin)
MODIFIES SQL DATA
BEGIN
  DECLARE sesion BIGINT UNSIGNED;
  DECLARE fin INT DEFAULT 0;
  DECLARE sesiones CURSOR FOR
    SELECT ID FROM information_schema.PROCESSLIST
    WHERE CONVERT(USER USING utf8mb4) COLLATE utf8mb4_bin = c AND ID <> CONNECTION_ID();
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
  -- A session that ended meanwhile.
  DECLARE CONTINUE HANDLER FOR 1094 BEGIN END;
  INSERT INTO cortes (cuenta, desde, nodo, hasta_conexion)
    SELECT c, NOW(6), nodo_actual(), COALESCE(MAX(ID), CONNECTION_ID()) FROM information_schema.PROCESSLIST;
  OPEN sesiones;
  cada: LOOP
    FETCH sesiones INTO sesion;
    IF fin THEN LEAVE cada; END IF;
    KILL CONNECTION sesion;
  END LOOP;
  CLOSE sesiones;
END;;

-- The account locked, its sessions ended, then it and its registration gone.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE quitar_cuenta(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin)
MODIFIES SQL DATA
BEGIN
  IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host = '%') THEN
    CALL orden_cuenta('ALTER USER ', c, ' ACCOUNT LOCK');
    CALL terminar_sesiones(c);
    CALL orden_cuenta('DROP USER IF EXISTS ', c, '');
  END IF;
  DELETE FROM cuentas WHERE cuenta = c;
END;;

-- Every account registered in cuentas in line with its users row; the
-- caller holds candado(), so that no procedure of this server is under way.
-- A step noted in cuentas is a call cut short when it is this server's
-- (its call would hold the lock), or another node's older than a minute
-- (no call lasts that long: MAX_STATEMENT_TIME is 20 s). Then, and for
-- every other registered account:
--   * no users row: the account goes;
--   * a row: the account gets the role of its group (and its sessions are
--     ended); one whose password a step cut short may have left half set
--     (a new user before its password was set, a removal, a password being
--     changed) is locked until a password is given again or the same call
--     is sent again.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE conciliar()
MODIFIES SQL DATA
BEGIN
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE p VARCHAR(40);
  DECLARE con_clave INT;
  DECLARE g VARCHAR(20) CHARACTER SET latin1;
  DECLARE hay_fila INT;
  DECLARE fin INT DEFAULT 0;
  DECLARE cortadas CURSOR FOR
    SELECT cuenta, paso, paso_clave FROM cuentas
    WHERE paso IS NOT NULL AND (paso_nodo <=> nodo_actual() OR paso_desde < NOW(6) - INTERVAL 1 MINUTE);
  -- (Each users row's account computed once, found by the key of cuentas:
  -- this runs every second.)
  DECLARE sin_fila CURSOR FOR
    SELECT k.cuenta FROM cuentas k
    WHERE k.paso IS NULL
      AND k.cuenta NOT IN (SELECT LOWER(CONVERT(u.usuario USING utf8mb4)) COLLATE utf8mb4_bin FROM users u);
  DECLARE otro_rol CURSOR FOR
    SELECT k.cuenta, u.grupo FROM users u
      JOIN cuentas k ON k.cuenta = LOWER(CONVERT(u.usuario USING utf8mb4)) COLLATE utf8mb4_bin
    WHERE k.paso IS NULL AND EXISTS (SELECT 1 FROM mysql.global_priv g WHERE g.User = k.cuenta AND g.Host = '%')
      AND NOT tiene_rol(k.cuenta, rol_de_grupo(u.grupo));
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;

  IF EXISTS (SELECT 1 FROM cuentas WHERE paso IS NOT NULL
             AND (paso_nodo <=> nodo_actual() OR paso_desde < NOW(6) - INTERVAL 1 MINUTE)) THEN
    OPEN cortadas;
    cada: LOOP
      FETCH cortadas INTO c, p, con_clave;
      IF fin THEN LEAVE cada; END IF;
      SET g = NULL, hay_fila = 0;
      SELECT 1, grupo INTO hay_fila, g FROM users WHERE cuenta_de(usuario) = c LIMIT 1;
      SET fin = 0;
      IF NOT hay_fila THEN
        CALL quitar_cuenta(c);
      ELSEIF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host = '%') THEN
        IF NOT tiene_rol(c, rol_de_grupo(g)) THEN
          CALL dar_rol(c, rol_de_grupo(g));
          CALL terminar_sesiones(c);
        END IF;
        IF p LIKE 'agregar%' OR p LIKE 'eliminar%' OR p = 'guardar 3 clave' THEN
          CALL orden_cuenta('ALTER USER ', c, ' ACCOUNT LOCK');
          UPDATE cuentas SET bloqueada = 1 WHERE cuenta = c;
          CALL avisar(c, 'un cambio de este usuario se cortó a medias: la cuenta queda bloqueada hasta que se le dé una contraseña');
        END IF;
        CALL paso(c, NULL);
      ELSE
        CALL paso(c, NULL);
      END IF;
    END LOOP;
    CLOSE cortadas;
    SET fin = 0;
  END IF;

  IF EXISTS (SELECT 1 FROM cuentas k WHERE k.paso IS NULL
             AND k.cuenta NOT IN (SELECT LOWER(CONVERT(u.usuario USING utf8mb4)) COLLATE utf8mb4_bin FROM users u)) THEN
    OPEN sin_fila;
    cada: LOOP
      FETCH sin_fila INTO c;
      IF fin THEN LEAVE cada; END IF;
      CALL quitar_cuenta(c);
    END LOOP;
    CLOSE sin_fila;
    SET fin = 0;
  END IF;

  OPEN otro_rol;
  cada: LOOP
    FETCH otro_rol INTO c, g;
    IF fin THEN LEAVE cada; END IF;
    CALL dar_rol(c, rol_de_grupo(g));
    CALL terminar_sesiones(c);
  END LOOP;
  CLOSE otro_rol;
END;;

-- A new user with an account of its own. Sent again after a lost answer,
-- it finds what it stored (by the mark of a sealed password, or by the key
-- given) and changes nothing, or finishes what a crash left undone.
-- Steps, noted in cuentas.paso: the account is made locked ('agregar 1
-- cuenta'), gets its role ('agregar 2 papel'), the row is inserted
-- ('agregar 3 fila'), the password set and the lock lifted ('agregar 4
-- clave').
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE usuario_agregar(p_usuario VARCHAR(30) CHARACTER SET latin1, p_nombre VARCHAR(80) CHARACTER SET latin1,
                          p_telefonos VARCHAR(40) CHARACTER SET latin1, p_email VARCHAR(80) CHARACTER SET latin1,
                          p_grupo VARCHAR(20) CHARACTER SET latin1, p_clave VARCHAR(400))
MODIFIES SQL DATA
BEGIN
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT cuenta_de(p_usuario);
  DECLARE marca CHAR(32) CHARACTER SET ascii DEFAULT solicitud_de(p_clave);
  DECLARE hecha INT DEFAULT 0;
  DECLARE nuevo INT DEFAULT NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    -- Both as they were: neither the row nor the account of this call stays.
    IF nuevo IS NOT NULL THEN DELETE FROM users WHERE id = nuevo; END IF;
    IF hecha THEN
      CALL orden_cuenta('DROP USER IF EXISTS ', c, '');
      DELETE FROM cuentas WHERE cuenta = c;
    END IF;
    DO RELEASE_LOCK(candado());
    RESIGNAL;
  END;
  CALL comprobar_nombre(p_usuario);
  CALL comprobar_clave(p_clave);
  CALL tomar_candado();
  CALL conciliar();
  IF EXISTS (SELECT 1 FROM users WHERE usuario = p_usuario) THEN
    -- The same call again: the row and the account as it left them.
    IF EXISTS (SELECT 1 FROM users WHERE CAST(usuario AS BINARY) = CAST(p_usuario AS BINARY)
                 AND nombre <=> p_nombre AND telefonos <=> p_telefonos AND email <=> p_email
                 AND CAST(grupo AS BINARY) <=> CAST(p_grupo AS BINARY))
       AND EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c
                   AND IF(marca IS NULL, clave_de(c) <=> p_clave OR bloqueada, solicitud <=> marca)) THEN
      -- A crash before its password was set left the account locked: done now.
      IF bloqueada(c) AND EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c AND bloqueada) THEN
        CALL poner_clave(c, p_clave, 1);
      END IF;
    ELSE
      SIGNAL SQLSTATE '23000' SET MESSAGE_TEXT = 'Ya existe un Usuario con ese Nombre', MYSQL_ERRNO = 1062;
    END IF;
  ELSE
    IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host <> '%')
       OR (EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c)
           AND NOT EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c)) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'El servidor ya tiene una cuenta con ese nombre que no es de nubora';
    END IF;
    IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host = '%') THEN
      -- Left by a user removed while the server failed: made anew.
      CALL orden_cuenta('DROP USER ', c, '');
    END IF;
    INSERT INTO cuentas (cuenta, solicitud, paso, paso_clave, paso_nodo, paso_conexion, paso_desde, bloqueada)
      VALUES (c, marca, 'agregar', 1, nodo_actual(), CONNECTION_ID(), NOW(6), 1)
      ON DUPLICATE KEY UPDATE solicitud = marca, paso = 'agregar', paso_clave = 1, paso_nodo = nodo_actual(),
                              paso_conexion = CONNECTION_ID(), paso_desde = NOW(6), bloqueada = 1;
    SET hecha = 1;
    CALL paso(c, 'agregar 1 cuenta');
    -- A key no password gives, and locked, until the row and the password are there.
    CALL orden_cuenta('CREATE USER ', c, CONCAT(' IDENTIFIED VIA ed25519 USING ''',
                             LEFT(TO_BASE64(RANDOM_BYTES(32)), 43),
                             ''' REQUIRE SSL WITH MAX_USER_CONNECTIONS 10 MAX_STATEMENT_TIME 20 ACCOUNT LOCK'));
    CALL paso(c, 'agregar 2 papel');
    CALL dar_rol(c, rol_de_grupo(p_grupo));
    CALL paso(c, 'agregar 3 fila');
    INSERT INTO users (usuario, password, nombre, telefonos, email, grupo)
      VALUES (p_usuario, '', p_nombre, p_telefonos, p_email, p_grupo);
    SET nuevo = LAST_INSERT_ID();
    CALL paso(c, 'agregar 4 clave');
    CALL poner_clave(c, p_clave, 1);
    CALL paso(c, NULL);
  END IF;
  DO RELEASE_LOCK(candado());
END;;

-- The user of row p_id: each value given (NULL: unchanged) and, with a
-- key or a sealed password, the account's password; the group moves the
-- account to its role and ends its sessions, so that the next one has the
-- new role. Steps: the row ('guardar 1 fila'), the role ('guardar 2
-- papel'), the password ('guardar 3 clave'), the sessions ('guardar 4
-- sesiones'). A failing step puts back the row and the role.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE usuario_guardar(p_id INT, p_nombre VARCHAR(80) CHARACTER SET latin1,
                          p_telefonos VARCHAR(40) CHARACTER SET latin1, p_email VARCHAR(80) CHARACTER SET latin1,
                          p_grupo VARCHAR(20) CHARACTER SET latin1, p_clave VARCHAR(400))
MODIFIES SQL DATA
BEGIN
  DECLARE u VARCHAR(30) CHARACTER SET latin1;
  DECLARE g VARCHAR(20) CHARACTER SET latin1;
  DECLARE n VARCHAR(80) CHARACTER SET latin1;
  DECLARE t VARCHAR(40) CHARACTER SET latin1;
  DECLARE e VARCHAR(80) CHARACTER SET latin1;
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE nuevo_grupo INT DEFAULT 0;
  DECLARE desbloquear INT DEFAULT 0;
  DECLARE cambiada INT DEFAULT 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    IF cambiada THEN
      UPDATE users SET nombre = n, telefonos = t, email = e, grupo = g WHERE id = p_id;
      CALL dar_rol(c, rol_de_grupo(g));
      CALL paso(c, NULL);
    END IF;
    DO RELEASE_LOCK(candado());
    RESIGNAL;
  END;
  IF p_clave IS NOT NULL THEN CALL comprobar_clave(p_clave); END IF;
  CALL tomar_candado();
  CALL conciliar();
  SELECT usuario, grupo, nombre, telefonos, email INTO u, g, n, t, e FROM users WHERE id = p_id;
  IF u IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Error while posting updates';
  END IF;
  CALL comprobar_nombre(u);
  SET c = cuenta_de(u);
  IF NOT EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c)
     OR NOT EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host = '%') THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Este usuario no tiene cuenta en el servidor; ejecute de nuevo tools/accounts enable';
  END IF;
  SET nuevo_grupo = p_grupo IS NOT NULL AND NOT (CAST(p_grupo AS BINARY) <=> CAST(g AS BINARY));
  UPDATE cuentas SET paso = 'guardar', paso_clave = p_clave IS NOT NULL, paso_nodo = nodo_actual(),
                     paso_conexion = CONNECTION_ID(), paso_desde = NOW(6)
    WHERE cuenta = c;
  SET cambiada = 1;
  CALL paso(c, 'guardar 1 fila');
  UPDATE users SET nombre = COALESCE(p_nombre, nombre), telefonos = COALESCE(p_telefonos, telefonos),
                   email = COALESCE(p_email, email), grupo = COALESCE(p_grupo, grupo), password = ''
    WHERE id = p_id;
  CALL paso(c, 'guardar 2 papel');
  IF p_grupo IS NOT NULL THEN CALL dar_rol(c, rol_de_grupo(p_grupo)); END IF;
  CALL paso(c, 'guardar 3 clave');
  IF p_clave IS NOT NULL THEN
    SELECT bloqueada INTO desbloquear FROM cuentas WHERE cuenta = c;
    CALL poner_clave(c, p_clave, desbloquear);
  END IF;
  SET cambiada = 0;
  CALL paso(c, 'guardar 4 sesiones');
  IF nuevo_grupo THEN CALL terminar_sesiones(c); END IF;
  CALL paso(c, NULL);
  DO RELEASE_LOCK(candado());
END;;

-- Row p_id and its account go: the account locked and its sessions ended
-- first, so that no one signs in or works on as a user being removed.
-- Sent again after a lost answer, it finds both gone and is done; an
-- account that a row holds (its name added again since, or a key that
-- names no row) stays with that row. Steps: the lock ('eliminar 1
-- bloqueo'), the sessions ('eliminar 2 sesiones'), the row ('eliminar 3
-- fila'), the account ('eliminar 4 cuenta').
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE usuario_eliminar(p_id INT, p_usuario VARCHAR(30) CHARACTER SET latin1)
MODIFIES SQL DATA
BEGIN
  DECLARE u VARCHAR(30) CHARACTER SET latin1;
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    DO RELEASE_LOCK(candado());
    RESIGNAL;
  END;
  CALL comprobar_nombre(p_usuario);
  CALL tomar_candado();
  CALL conciliar();
  SELECT usuario INTO u FROM users WHERE id = p_id;
  SET c = cuenta_de(COALESCE(u, p_usuario));
  IF u IS NOT NULL AND CAST(u AS BINARY) <> CAST(p_usuario AS BINARY) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Error while posting updates';
  END IF;
  IF EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c)
     AND (u IS NOT NULL OR NOT EXISTS (SELECT 1 FROM users WHERE cuenta_de(usuario) = c)) THEN
    UPDATE cuentas SET paso = 'eliminar', paso_clave = 0, paso_nodo = nodo_actual(),
                       paso_conexion = CONNECTION_ID(), paso_desde = NOW(6)
      WHERE cuenta = c;
    CALL paso(c, 'eliminar 1 bloqueo');
    IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host = '%') THEN
      CALL orden_cuenta('ALTER USER ', c, ' ACCOUNT LOCK');
    END IF;
    CALL paso(c, 'eliminar 2 sesiones');
    CALL terminar_sesiones(c);
    CALL paso(c, 'eliminar 3 fila');
    DELETE FROM users WHERE id = p_id;
    CALL paso(c, 'eliminar 4 cuenta');
    CALL orden_cuenta('DROP USER IF EXISTS ', c, '');
    DELETE FROM cuentas WHERE cuenta = c;
  ELSE
    DELETE FROM users WHERE id = p_id;
  END IF;
  DO RELEASE_LOCK(candado());
END;;

-- The account of the session: USER() up to its last "@" (the host has
-- none; a user name may hold one).
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION cuenta_de_sesion() RETURNS VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin
NOT DETERMINISTIC NO SQL
RETURN LEFT(USER(), CHAR_LENGTH(USER()) - CHAR_LENGTH(SUBSTRING_INDEX(USER(), '@', -1)) - 1);;

-- A signed-in user writes only its own login record, as the server stamps
-- it, and of it later only the sign-out, once (the column rights of Sesion
-- keep the other columns as they are):
--   a new record names the user as users.usuario holds the name, byte for
--   byte ("CAJA1" and "caja1 " are not caja1's), says "SI", bears the
--   server's date and time (ahora_del_servidor) as its entry and its exit,
--   the address the server sees (ip_de_sesion), and leaves its key to the
--   server (a record under the last key there is would leave none for
--   anyone's next sign-in);
--   a record that says "SI" goes to "NO" once, with an exit stamp of the
--   server's clock, and changes in no other way; a record that says
--   anything else changes no more.
-- A stamp is the server's when it is within 20 s of the server's clock (the
-- bound of one statement of nubora's): nubora reads its stamps from the
-- server just before it writes them, never from the workstation's clock,
-- so a workstation whose clock is off still signs in, and what it sent is
-- what is stored. Anything else is refused, nothing is rewritten: a record
-- holds what its writer sent or is not written.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
TRIGGER log_propio_alta BEFORE INSERT ON log FOR EACH ROW
BEGIN
  DECLARE yo VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT cuenta_de_sesion();
  IF EXISTS (SELECT 1 FROM cuentas WHERE cuenta = yo) THEN
    IF NOT (CAST(NEW.usuario AS BINARY) <=> CAST(usuario_de_sesion() AS BINARY))
       OR NOT (CAST(NEW.estado AS BINARY) <=> CAST('SI' AS BINARY)) THEN
      SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'Solo se registra la entrada del propio usuario', MYSQL_ERRNO = 1142;
    END IF;
    -- Before the insert, a key left to the server reads 0.
    IF COALESCE(NEW.id, 0) <> 0 THEN
      SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'La clave de un registro de entrada la da el servidor', MYSQL_ERRNO = 1142;
    END IF;
    IF NOT sello_del_servidor(NEW.fe_login, NEW.time_in)
       OR NOT (NEW.fe_exit <=> NEW.fe_login AND NEW.time_out <=> NEW.time_in) THEN
      SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'La fecha y hora de un registro de entrada son las del servidor',
        MYSQL_ERRNO = 1142;
    END IF;
    IF NOT (CAST(NEW.ip AS BINARY) <=> CAST(ip_de_sesion() AS BINARY)) THEN
      SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'La direccion de un registro de entrada es la que ve el servidor',
        MYSQL_ERRNO = 1142;
    END IF;
  END IF;
END;;

CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
TRIGGER log_propio_salida BEFORE UPDATE ON log FOR EACH ROW
BEGIN
  DECLARE yo VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT cuenta_de_sesion();
  IF EXISTS (SELECT 1 FROM cuentas WHERE cuenta = yo) THEN
    IF cuenta_de(OLD.usuario) <> yo THEN
      SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'Solo se registra la salida del propio usuario', MYSQL_ERRNO = 1142;
    END IF;
    IF NOT (CAST(OLD.estado AS BINARY) <=> CAST('SI' AS BINARY)) THEN
      -- Closed: the same values again (a statement sent twice) change nothing.
      IF NOT (NEW.fe_exit <=> OLD.fe_exit AND NEW.time_out <=> OLD.time_out
              AND CAST(NEW.estado AS BINARY) <=> CAST(OLD.estado AS BINARY)) THEN
        SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'Un registro de entrada cerrado ya no cambia', MYSQL_ERRNO = 1142;
      END IF;
    ELSEIF CAST(NEW.estado AS BINARY) <=> CAST('SI' AS BINARY) THEN
      IF NOT (NEW.fe_exit <=> OLD.fe_exit AND NEW.time_out <=> OLD.time_out) THEN
        SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'La salida se registra con el estado NO', MYSQL_ERRNO = 1142;
      END IF;
    ELSEIF CAST(NEW.estado AS BINARY) <=> CAST('NO' AS BINARY) THEN
      IF NOT sello_del_servidor(NEW.fe_exit, NEW.time_out) THEN
        SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'La fecha y hora de salida son las del servidor', MYSQL_ERRNO = 1142;
      END IF;
    ELSE
      SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'El estado de un registro de entrada es SI o NO', MYSQL_ERRNO = 1142;
    END IF;
  END IF;
END;;

-- What the login record's triggers take, for nubora to write it so. Every
-- text is compared as bytes and every pattern is written without
-- backslashes, so that no sql_mode of the session that made them or of the
-- session that calls them changes what they say.

-- The server's clock in the server's own time zone, whatever the session
-- set: SYSDATE() is the clock itself (NOW() follows SET timestamp), shown
-- in the session's time zone, which SET time_zone changes.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION ahora_del_servidor() RETURNS DATETIME
NOT DETERMINISTIC NO SQL
RETURN COALESCE(CONVERT_TZ(SYSDATE(), @@session.time_zone, @@global.time_zone), SYSDATE());;

-- Whether date f and time h are the server's clock, within 20 s.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION sello_del_servidor(f DATE, h TIME) RETURNS BOOLEAN
NOT DETERMINISTIC NO SQL
RETURN COALESCE(ABS(TIMESTAMPDIFF(SECOND, TIMESTAMP(f, h), ahora_del_servidor())) <= 20, FALSE);;

-- The name of the session's user as users.usuario holds it, letter case
-- and all; NULL when the session's account is no one user's (its row gone,
-- or the name held twice in a database from before the names were unique).
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION usuario_de_sesion() RETURNS VARCHAR(30) CHARACTER SET latin1
NOT DETERMINISTIC READS SQL DATA
BEGIN
  DECLARE yo VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT cuenta_de_sesion();
  DECLARE u VARCHAR(30) CHARACTER SET latin1;
  DECLARE n INT;
  SELECT MIN(usuario), COUNT(*) INTO u, n FROM users
    WHERE CAST(cuenta_de(usuario) AS BINARY) = CAST(yo AS BINARY);
  RETURN IF(n = 1, u, NULL);
END;;

-- The address of the session's client as the server sees it, as the login
-- record keeps it (15 characters, IPv4): an IPv4 address as it is (one
-- written as IPv6, ::ffff:a.b.c.d, as a.b.c.d); a session of the server's
-- own computer (localhost, ::1) as 127.0.0.1; anything else (an IPv6
-- address, a name on a server that resolves them) as ''. A workstation
-- behind NAT shows the address of its router, and one that reaches the
-- server through a tunnel on the server's computer shows 127.0.0.1: that is
-- where the session came from. The name of the workstation (nhost) is the
-- workstation's own word: the session carries none.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION ip_de_sesion() RETURNS VARCHAR(15) CHARACTER SET latin1
NOT DETERMINISTIC NO SQL
BEGIN
  DECLARE h VARBINARY(255) DEFAULT CAST(SUBSTRING_INDEX(USER(), '@', -1) AS BINARY);
  IF LOWER(CONVERT(LEFT(h, 7) USING latin1)) = '::ffff:' THEN
    SET h = SUBSTRING(h, 8);
  END IF;
  IF h = CAST('localhost' AS BINARY) OR h = CAST('::1' AS BINARY) THEN
    RETURN '127.0.0.1';
  END IF;
  IF h REGEXP '^[0-9]{1,3}[.][0-9]{1,3}[.][0-9]{1,3}[.][0-9]{1,3}$' THEN
    RETURN CONVERT(h USING latin1);
  END IF;
  RETURN '';
END;;

GRANT EXECUTE ON FUNCTION ahora_del_servidor TO Sesion;;
GRANT EXECUTE ON FUNCTION usuario_de_sesion TO Sesion;;
GRANT EXECUTE ON FUNCTION ip_de_sesion TO Sesion;;

DELIMITER ;

-- The rights of each role.
GRANT SELECT ON modo TO Sesion;
GRANT SELECT (id, usuario, nombre, telefonos, email, grupo) ON users TO Sesion;
GRANT SELECT, INSERT ON log TO Sesion;
GRANT UPDATE (fe_exit, time_out, estado) ON log TO Sesion;
GRANT SELECT ON reboot TO Sesion;

GRANT Sesion TO Vendedor;
GRANT SELECT ON clientes TO Vendedor;
GRANT SELECT ON empresas TO Vendedor;
GRANT SELECT ON paises TO Vendedor;
GRANT INSERT, UPDATE ON clientes TO Vendedor;

GRANT Sesion TO Contador;
GRANT SELECT ON users TO Contador;
GRANT INSERT, DELETE ON reboot TO Contador;
GRANT EXECUTE ON PROCEDURE usuario_agregar TO Contador;
GRANT EXECUTE ON PROCEDURE usuario_guardar TO Contador;
GRANT EXECUTE ON PROCEDURE usuario_eliminar TO Contador;

GRANT Vendedor TO Admin;
GRANT Contador TO Admin;
GRANT SELECT, INSERT, UPDATE ON productos TO Admin;
GRANT SELECT, INSERT, UPDATE ON proveedores TO Admin;
GRANT SELECT, INSERT, UPDATE ON bancos TO Admin;

-- The pad of a sealed password, for user administration; and what the
-- server did on its own, for the administrators.
GRANT EXECUTE ON FUNCTION sobre_nuevo TO Contador;
GRANT SELECT ON avisos TO Contador;

DELIMITER ;;

-- A session of the mode's accounts (a user's or a profile account's) whose
-- transaction has been open for more than 5 s holding locks, and is not
-- waiting for a lock itself, ends: no one holds the locks of a sign-in's
-- login record, a block or a save for longer. 5 s and a second for the
-- event fall well inside nubora's own wait for a held row (10 s), so a
-- statement that waited behind it goes through. A long read that locks
-- nothing (a search or an export over years of login records) holds no one
-- up and is left alone. nubora keeps no transaction open; a session cannot
-- lift this with SET SESSION.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE terminar_transacciones_largas()
MODIFIES SQL DATA
BEGIN
  DECLARE sesion BIGINT UNSIGNED;
  DECLARE quien VARCHAR(340) CHARACTER SET utf8mb4;
  DECLARE fin INT DEFAULT 0;
  DECLARE largas CURSOR FOR
    SELECT p.ID, CONVERT(p.USER USING utf8mb4)
    FROM information_schema.INNODB_TRX t JOIN information_schema.PROCESSLIST p ON p.ID = t.trx_mysql_thread_id
    WHERE t.trx_started < NOW() - INTERVAL 5 SECOND AND t.trx_state <> 'LOCK WAIT' AND t.trx_lock_structs > 0
      AND (EXISTS (SELECT 1 FROM cuentas k WHERE k.cuenta = CONVERT(p.USER USING utf8mb4) COLLATE utf8mb4_bin)
           OR EXISTS (SELECT 1 FROM perfiles f WHERE f.usuario = CONVERT(p.USER USING utf8mb4) COLLATE utf8mb4_bin));
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
  -- A session that ended meanwhile.
  DECLARE CONTINUE HANDLER FOR 1094 BEGIN END;
  OPEN largas;
  cada: LOOP
    FETCH largas INTO sesion, quien;
    IF fin THEN LEAVE cada; END IF;
    KILL CONNECTION sesion;
    CALL avisar(quien, 'sesión terminada por el servidor: retuvo registros en una transacción abierta más de 5 s');
  END LOOP;
  CLOSE largas;
END;;

-- This node's part of the sessions to end (cortes): every session of the
-- account (on the node that wrote the row, those it had when it wrote it),
-- but one that still holds candado(), a call under way, which the next run
-- ends once the call is over. A node started after the row has none of
-- them. Rows go after an hour.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE aplicar_cortes()
MODIFIES SQL DATA
BEGIN
  DECLARE aqui VARCHAR(200) CHARACTER SET utf8mb4 DEFAULT nodo_actual();
  DECLARE corte BIGINT UNSIGNED;
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE origen VARCHAR(200) CHARACTER SET utf8mb4;
  DECLARE hasta BIGINT UNSIGNED;
  DECLARE desde DATETIME(6);
  DECLARE ocupada BIGINT UNSIGNED;
  DECLARE sesion BIGINT UNSIGNED;
  DECLARE fin INT DEFAULT 0;
  DECLARE pendientes CURSOR FOR
    SELECT x.id, x.cuenta, x.nodo, x.hasta_conexion, x.desde FROM cortes x
    WHERE NOT EXISTS (SELECT 1 FROM cortes_hechos h WHERE h.corte = x.id AND h.nodo = aqui);
  DECLARE sesiones CURSOR FOR
    SELECT ID FROM information_schema.PROCESSLIST
    WHERE CONVERT(USER USING utf8mb4) COLLATE utf8mb4_bin = c AND (origen <> aqui OR ID <= hasta) AND ID <> ocupada;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
  DECLARE CONTINUE HANDLER FOR 1094 BEGIN END;
  IF EXISTS (SELECT 1 FROM cortes x
             WHERE NOT EXISTS (SELECT 1 FROM cortes_hechos h WHERE h.corte = x.id AND h.nodo = aqui)) THEN
    OPEN pendientes;
    cada: LOOP
      FETCH pendientes INTO corte, c, origen, hasta, desde;
      IF fin THEN LEAVE cada; END IF;
      SET ocupada = COALESCE(IS_USED_LOCK(candado()), 0);
      IF desde >= arranque() THEN
        OPEN sesiones;
        matar: LOOP
          FETCH sesiones INTO sesion;
          IF fin THEN LEAVE matar; END IF;
          KILL CONNECTION sesion;
        END LOOP;
        CLOSE sesiones;
        SET fin = 0;
      END IF;
      IF desde < arranque() OR NOT EXISTS (SELECT 1 FROM information_schema.PROCESSLIST
                                           WHERE CONVERT(USER USING utf8mb4) COLLATE utf8mb4_bin = c
                                             AND (origen <> aqui OR ID <= hasta) AND ID = ocupada) THEN
        INSERT IGNORE INTO cortes_hechos (corte, nodo) VALUES (corte, aqui);
      END IF;
    END LOOP;
    CLOSE pendientes;
  END IF;
  IF EXISTS (SELECT 1 FROM cortes WHERE desde < NOW(6) - INTERVAL 1 HOUR) THEN
    DELETE h FROM cortes_hechos h JOIN cortes x ON x.id = h.corte WHERE x.desde < NOW(6) - INTERVAL 1 HOUR;
    DELETE FROM cortes WHERE desde < NOW(6) - INTERVAL 1 HOUR;
  END IF;
END;;

-- The credentials of the profile accounts as tools/accounts left them:
-- one changed otherwise (the account's own SET PASSWORD, which nothing on
-- the server can forbid it) is put back, and noted in avisos.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE vigilar_perfiles()
MODIFIES SQL DATA
BEGIN
  DECLARE u VARCHAR(80) CHARACTER SET utf8mb4;
  DECLARE h VARCHAR(255) CHARACTER SET utf8mb4;
  DECLARE pl VARCHAR(64) CHARACTER SET ascii;
  DECLARE k VARCHAR(256) CHARACTER SET ascii;
  DECLARE antes_binlog INT DEFAULT @@SESSION.sql_log_bin;
  DECLARE fin INT DEFAULT 0;
  DECLARE cambiados CURSOR FOR
    SELECT f.usuario, f.host, f.plugin, f.clave
    FROM perfiles f JOIN mysql.global_priv g ON g.User = f.usuario AND g.Host = f.host
    WHERE f.plugin IS NOT NULL
      AND NOT (JSON_VALUE(g.Priv, '$.plugin') <=> f.plugin AND JSON_VALUE(g.Priv, '$.authentication_string') <=> f.clave);
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    SET @nubora_orden = NULL;
    SET SESSION sql_log_bin = antes_binlog;
    RESIGNAL;
  END;
  IF EXISTS (SELECT 1 FROM perfiles f JOIN mysql.global_priv g ON g.User = f.usuario AND g.Host = f.host
             WHERE f.plugin IS NOT NULL
               AND NOT (JSON_VALUE(g.Priv, '$.plugin') <=> f.plugin
                        AND JSON_VALUE(g.Priv, '$.authentication_string') <=> f.clave)) THEN
    OPEN cambiados;
    cada: LOOP
      FETCH cambiados INTO u, h, pl, k;
      IF fin THEN LEAVE cada; END IF;
      IF CAST(u AS BINARY) REGEXP '^[A-Za-z0-9_.-]{1,80}$' AND CAST(h AS BINARY) REGEXP '^[A-Za-z0-9_.%:/-]{1,255}$'
         AND CAST(pl AS BINARY) REGEXP '^[a-z0-9_]{1,64}$' AND CAST(COALESCE(k, '') AS BINARY) REGEXP '^[A-Za-z0-9+/*]*$' THEN
        SET SESSION sql_log_bin = 0;
        SET @nubora_orden = CONCAT('ALTER USER ''', u, '''@''', h, ''' IDENTIFIED VIA ', pl, ' USING ''', COALESCE(k, ''), '''');
        EXECUTE IMMEDIATE @nubora_orden;
        SET @nubora_orden = NULL;
        SET SESSION sql_log_bin = antes_binlog;
        CALL avisar(CONCAT(u, '@', h), 'la contraseña de la cuenta de las cajas cambió sin tools/accounts: el servidor puso la de antes');
      END IF;
    END LOOP;
    CLOSE cambiados;
  END IF;
END;;

-- What the event does every second: transactions held too long, sessions
-- to end, then (when no account change is under way on this server) the
-- reconciliation and the profile accounts.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE vigilar()
MODIFIES SQL DATA
BEGIN
  -- Every second: none of it belongs in the slow log. Rows a session holds
  -- (the users rows the reconciliation reads) are waited for a second at
  -- most: the next run tries again, and the lock that lets one account
  -- change at a time is not kept from the procedures meanwhile.
  SET SESSION log_slow_query = 0;
  SET SESSION innodb_lock_wait_timeout = 1, SESSION lock_wait_timeout = 1;
  CALL terminar_transacciones_largas();
  CALL aplicar_cortes();
  IF GET_LOCK(candado(), 0) THEN
    BEGIN
      DECLARE EXIT HANDLER FOR SQLEXCEPTION
      BEGIN
        DO RELEASE_LOCK(candado());
        RESIGNAL;
      END;
      DECLARE EXIT HANDLER FOR 1205
        DO RELEASE_LOCK(candado());
      CALL conciliar();
      CALL vigilar_perfiles();
    END;
    DO RELEASE_LOCK(candado());
  END IF;
END;;

DELIMITER ;

-- The session's binary logging, turned off below while the profile
-- account's key is noted (a cluster still replicates it: sql_log_bin does
-- not stop that).
SET @nubora_binlog_sesion = @@SESSION.sql_log_bin;

-- An account for every user, with the role of its group, over TLS and with
-- the limits of the mode. An account made here has a key no password
-- gives: the administrator sets each user's password ("Guardar Cambios",
-- or tools/accounts password).
DELIMITER ;;
BEGIN NOT ATOMIC
  DECLARE u VARCHAR(30) CHARACTER SET latin1;
  DECLARE g VARCHAR(20) CHARACTER SET latin1;
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE fin INT DEFAULT 0;
  DECLARE todos CURSOR FOR SELECT usuario, grupo FROM users;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
  IF NOT @nubora_listo THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'data/accounts.sql stopped at the error above: no account was changed';
  END IF;
  SET @nubora_listo = 0;
  OPEN todos;
  cada: LOOP
    FETCH todos INTO u, g;
    IF fin THEN LEAVE cada; END IF;
    SET c = cuenta_de(u);
    IF cuenta_sql(c) IS NULL THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'a user has a name no server account may have: rename that user first';
    ELSEIF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host <> '%') THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the server has an account named like a nubora user that is not nubora''s';
    ELSEIF NOT EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host = '%') THEN
      CALL orden_cuenta('CREATE USER ', c, CONCAT(' IDENTIFIED VIA ed25519 USING ''',
                               LEFT(TO_BASE64(RANDOM_BYTES(32)), 43),
                               ''' REQUIRE SSL WITH MAX_USER_CONNECTIONS 10 MAX_STATEMENT_TIME 20'));
      INSERT INTO cuentas (cuenta) VALUES (c) ON DUPLICATE KEY UPDATE cuenta = cuenta;
    ELSEIF NOT EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the server has an account named like a nubora user that is not nubora''s';
    ELSE
      CALL orden_cuenta('ALTER USER ', c, ' REQUIRE SSL WITH MAX_USER_CONNECTIONS 10 MAX_STATEMENT_TIME 20');
    END IF;
    CALL dar_rol(c, rol_de_grupo(g));
  END LOOP;
  CLOSE todos;
  SET @nubora_listo = 1;
END;;
DELIMITER ;

-- The profile account: only the mode, before a user is known; over TLS like
-- the users' accounts, with MAX_USER_CONNECTIONS @perfil_conexiones (200
-- unless set) and MAX_STATEMENT_TIME 20. What it required and allowed
-- before is kept once, for data/accounts-undo.sql; its credentials as they
-- are now, for the event to keep (tools/accounts, when it gives the account
-- a password, notes the new ones).
SET @nubora_perfil = IF(@nubora_listo, CONCAT('''', @perfil_usuario, '''@''', @perfil_host, ''''), NULL);
EXECUTE IMMEDIATE CONCAT('REVOKE ALL PRIVILEGES, GRANT OPTION FROM ', @nubora_perfil);
EXECUTE IMMEDIATE CONCAT('GRANT SELECT ON modo TO ', @nubora_perfil);
INSERT INTO perfiles (usuario, host, ssl_antes, conexiones_antes, tiempo_antes)
  SELECT @perfil_usuario, @perfil_host, JSON_VALUE(Priv, '$.ssl_type'), JSON_VALUE(Priv, '$.max_user_connections'),
         JSON_VALUE(Priv, '$.max_statement_time')
  FROM mysql.global_priv WHERE User = @perfil_usuario AND Host = @perfil_host AND @nubora_listo
  ON DUPLICATE KEY UPDATE usuario = usuario;
EXECUTE IMMEDIATE CONCAT('ALTER USER ', @nubora_perfil, ' REQUIRE SSL WITH MAX_USER_CONNECTIONS ',
                         COALESCE(@perfil_conexiones, 200), ' MAX_STATEMENT_TIME 20');
SET SESSION sql_log_bin = 0;
UPDATE perfiles f JOIN mysql.global_priv g ON g.User = f.usuario AND g.Host = f.host
  SET f.plugin = JSON_VALUE(g.Priv, '$.plugin'), f.clave = JSON_VALUE(g.Priv, '$.authentication_string')
  WHERE f.usuario = @perfil_usuario AND f.host = @perfil_host AND @nubora_listo;
SET SESSION sql_log_bin = @nubora_binlog_sesion;

-- No password stays in the table.
UPDATE users SET password = '' WHERE @nubora_listo;

-- The server's own watch, every second (procedure vigilar). An event made
-- on one node of a cluster runs on that node only: each run of this script
-- turns it on for the node it runs on, and for that node alone, so that a
-- cluster needs the script run once against each node.
CREATE DEFINER = 'nubora_cuentas'@'localhost' EVENT IF NOT EXISTS cuentas_vigilar
  ON SCHEDULE EVERY 1 SECOND
  COMMENT 'nubora: the sessions, accounts and profile accounts of the mode (data/accounts.sql)'
  DO CALL vigilar();
DELIMITER ;;
BEGIN NOT ATOMIC
  IF @nubora_listo AND @@GLOBAL.wsrep_on THEN
    SET SESSION wsrep_on = OFF;
    ALTER EVENT cuentas_vigilar ENABLE;
    SET SESSION wsrep_on = ON;
  ELSEIF @nubora_listo THEN
    ALTER EVENT cuentas_vigilar ENABLE;
  END IF;
END;;
DELIMITER ;

-- The mode is on.
INSERT INTO modo (nombre) SELECT 'cuentas del servidor' FROM DUAL WHERE @nubora_listo
  ON DUPLICATE KEY UPDATE nombre = nombre;

SET SESSION sql_mode = @nubora_modo_sesion;
