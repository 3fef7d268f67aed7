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
-- The profile account (the one in hosts.sfl) keeps only SELECT on `modo`,
-- which is all the login dialog reads before a user is known.
--
-- Run by the server's administrator in the shop's database, after setting
-- the profile account, for example
--     SET @perfil_usuario = 'caja', @perfil_host = '%';
--     SOURCE data/accounts.sql
-- tools/accounts does this for you. Running it again is harmless. The
-- server needs the plugin: plugin_load_add = auth_ed25519 in its settings.
-- Roles and accounts belong to the whole server (or cluster): one shop
-- database per server in this mode.
-- Undo: data/accounts-undo.sql.

DELIMITER ;;

-- Stop before anything changes when the settings are missing.
BEGIN NOT ATOMIC
  IF @perfil_usuario IS NULL OR @perfil_host IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'set @perfil_usuario and @perfil_host to the profile account first';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.PLUGINS
                 WHERE PLUGIN_NAME = 'ed25519' AND PLUGIN_STATUS = 'ACTIVE') THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the server lacks the ed25519 plugin: plugin_load_add = auth_ed25519';
  END IF;
END;;

DELIMITER ;

-- The mode: a row here is the mode on. Read by the login dialog.
CREATE TABLE IF NOT EXISTS modo (
  nombre VARCHAR(40) NOT NULL,
  PRIMARY KEY (nombre)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- The accounts nubora made: the procedures change or drop no other.
CREATE TABLE IF NOT EXISTS cuentas (
  cuenta VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  PRIMARY KEY (cuenta)
) ENGINE=InnoDB;

CREATE ROLE IF NOT EXISTS Sesion;
CREATE ROLE IF NOT EXISTS Vendedor;
CREATE ROLE IF NOT EXISTS Contador;
CREATE ROLE IF NOT EXISTS Admin;

-- The definer of the procedures and triggers: it signs in nowhere.
CREATE USER IF NOT EXISTS 'nubora_cuentas'@'localhost' ACCOUNT LOCK;
GRANT CREATE USER ON *.* TO 'nubora_cuentas'@'localhost';
GRANT SELECT ON mysql.global_priv TO 'nubora_cuentas'@'localhost';
GRANT SELECT ON mysql.roles_mapping TO 'nubora_cuentas'@'localhost';
-- SET DEFAULT ROLE ... FOR another account asks for UPDATE on the
-- database mysql; the definer runs nothing but the code below.
GRANT UPDATE ON mysql.* TO 'nubora_cuentas'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON users TO 'nubora_cuentas'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON cuentas TO 'nubora_cuentas'@'localhost';
GRANT SELECT, TRIGGER ON log TO 'nubora_cuentas'@'localhost';
-- Its own procedures and functions, which call one another.
GRANT EXECUTE ON * TO 'nubora_cuentas'@'localhost';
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

-- The key of a password as the ed25519 plugin keeps it: 43 characters of base64.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE comprobar_clave(k VARCHAR(64))
BEGIN
  IF k IS NULL OR CHAR_LENGTH(k) <> 43 OR CAST(k AS BINARY) NOT REGEXP '^[A-Za-z0-9+/]{43}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'La clave de la cuenta del servidor no es valida';
  END IF;
END;;

-- Makes 'cuenta'@'%' hold role 'rol' (and only nubora's roles) as its default.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE dar_rol(cuenta VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, rol VARCHAR(8))
BEGIN
  DECLARE quien TEXT DEFAULT CONCAT(QUOTE(cuenta), '@''%''');
  DECLARE r VARCHAR(8);
  DECLARE fin INT DEFAULT 0;
  DECLARE roles CURSOR FOR
    SELECT Role FROM mysql.roles_mapping
    WHERE User = cuenta AND Host = '%' AND Role IN ('Sesion', 'Vendedor', 'Contador', 'Admin');
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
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

-- The account of a user name, and whether it exists and is nubora's.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION cuenta_de(usuario VARCHAR(30) CHARACTER SET latin1) RETURNS VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin
DETERMINISTIC
RETURN LOWER(CONVERT(usuario USING utf8mb4));;

CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
FUNCTION clave_de(c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin) RETURNS TEXT
READS SQL DATA
RETURN (SELECT JSON_VALUE(Priv, '$.authentication_string') FROM mysql.global_priv
        WHERE User = c AND Host = '%');;

-- A new user with an account of its own. Sent again after a lost answer,
-- it finds what it stored and changes nothing.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE usuario_agregar(p_usuario VARCHAR(30) CHARACTER SET latin1, p_nombre VARCHAR(80) CHARACTER SET latin1,
                          p_telefonos VARCHAR(40) CHARACTER SET latin1, p_email VARCHAR(80) CHARACTER SET latin1,
                          p_grupo VARCHAR(20) CHARACTER SET latin1, p_clave VARCHAR(64))
MODIFIES SQL DATA
BEGIN
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT cuenta_de(p_usuario);
  DECLARE hecha INT DEFAULT 0;
  DECLARE nuevo INT DEFAULT NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    -- Both as they were: neither the row nor the account of this call stays.
    IF nuevo IS NOT NULL THEN DELETE FROM users WHERE id = nuevo; END IF;
    IF hecha THEN
      EXECUTE IMMEDIATE CONCAT('DROP USER IF EXISTS ', QUOTE(c), '@''%''');
      DELETE FROM cuentas WHERE cuenta = c;
    END IF;
    RESIGNAL;
  END;
  CALL comprobar_clave(p_clave);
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
  IF EXISTS (SELECT 1 FROM users WHERE usuario = p_usuario) THEN
    -- The same call again: the row and the account as it left them.
    IF EXISTS (SELECT 1 FROM users WHERE CAST(usuario AS BINARY) = CAST(p_usuario AS BINARY)
                 AND nombre <=> p_nombre AND telefonos <=> p_telefonos AND email <=> p_email
                 AND CAST(grupo AS BINARY) <=> CAST(p_grupo AS BINARY))
       AND EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c)
       AND clave_de(c) <=> p_clave THEN
      SET hecha = 0;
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
      EXECUTE IMMEDIATE CONCAT('DROP USER ', QUOTE(c), '@''%''');
    END IF;
    INSERT INTO cuentas (cuenta) VALUES (c) ON DUPLICATE KEY UPDATE cuenta = cuenta;
    SET hecha = 1;
    EXECUTE IMMEDIATE CONCAT('CREATE USER ', QUOTE(c), '@''%'' IDENTIFIED VIA ed25519 USING ', QUOTE(p_clave),
                             ' REQUIRE SSL');
    CALL dar_rol(c, rol_de_grupo(p_grupo));
    INSERT INTO users (usuario, password, nombre, telefonos, email, grupo)
      VALUES (p_usuario, '', p_nombre, p_telefonos, p_email, p_grupo);
    SET nuevo = LAST_INSERT_ID();
  END IF;
END;;

-- The user of row p_id: each value given (NULL: unchanged) and, with a
-- key, the account's password; the group moves the account to its role.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE usuario_guardar(p_id INT, p_nombre VARCHAR(80) CHARACTER SET latin1,
                          p_telefonos VARCHAR(40) CHARACTER SET latin1, p_email VARCHAR(80) CHARACTER SET latin1,
                          p_grupo VARCHAR(20) CHARACTER SET latin1, p_clave VARCHAR(64))
MODIFIES SQL DATA
BEGIN
  DECLARE u VARCHAR(30) CHARACTER SET latin1;
  DECLARE g VARCHAR(20) CHARACTER SET latin1;
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE antes TEXT DEFAULT NULL;
  DECLARE cambiada INT DEFAULT 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    IF cambiada THEN
      CALL dar_rol(c, rol_de_grupo(g));
      IF antes IS NOT NULL THEN
        EXECUTE IMMEDIATE CONCAT('ALTER USER ', QUOTE(c), '@''%'' IDENTIFIED VIA ed25519 USING ', QUOTE(antes));
      END IF;
    END IF;
    RESIGNAL;
  END;
  IF p_clave IS NOT NULL THEN CALL comprobar_clave(p_clave); END IF;
  SELECT usuario, grupo INTO u, g FROM users WHERE id = p_id;
  IF u IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Error while posting updates';
  END IF;
  SET c = cuenta_de(u);
  IF NOT EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c)
     OR NOT EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host = '%') THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Este usuario no tiene cuenta en el servidor; ejecute de nuevo tools/accounts enable';
  END IF;
  SET antes = clave_de(c);
  SET cambiada = 1;
  IF p_grupo IS NOT NULL THEN CALL dar_rol(c, rol_de_grupo(p_grupo)); END IF;
  IF p_clave IS NOT NULL THEN
    EXECUTE IMMEDIATE CONCAT('ALTER USER ', QUOTE(c), '@''%'' IDENTIFIED VIA ed25519 USING ', QUOTE(p_clave));
  END IF;
  UPDATE users SET nombre = COALESCE(p_nombre, nombre), telefonos = COALESCE(p_telefonos, telefonos),
                   email = COALESCE(p_email, email), grupo = COALESCE(p_grupo, grupo), password = ''
    WHERE id = p_id;
END;;

-- Row p_id and its account go; the account first, so that no one signs in
-- as a user being removed. Sent again after a lost answer, it finds both
-- gone and is done; an account that a row holds (its name added again
-- since, or a key that names no row) stays with that row.
CREATE OR REPLACE DEFINER = 'nubora_cuentas'@'localhost'
PROCEDURE usuario_eliminar(p_id INT, p_usuario VARCHAR(30) CHARACTER SET latin1)
MODIFIES SQL DATA
BEGIN
  DECLARE u VARCHAR(30) CHARACTER SET latin1;
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  SELECT usuario INTO u FROM users WHERE id = p_id;
  SET c = cuenta_de(COALESCE(u, p_usuario));
  IF u IS NOT NULL AND CAST(u AS BINARY) <> CAST(p_usuario AS BINARY) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Error while posting updates';
  END IF;
  IF EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c)
     AND (u IS NOT NULL OR NOT EXISTS (SELECT 1 FROM users WHERE cuenta_de(usuario) = c)) THEN
    EXECUTE IMMEDIATE CONCAT('DROP USER IF EXISTS ', QUOTE(c), '@''%''');
    DELETE FROM cuentas WHERE cuenta = c;
  END IF;
  DELETE FROM users WHERE id = p_id;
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

-- An account for every user, with the role of its group. An account made
-- here has a key no password gives: the administrator sets each user's
-- password ("Guardar Cambios", or tools/accounts password).
DELIMITER ;;
BEGIN NOT ATOMIC
  DECLARE u VARCHAR(30) CHARACTER SET latin1;
  DECLARE g VARCHAR(20) CHARACTER SET latin1;
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE fin INT DEFAULT 0;
  DECLARE todos CURSOR FOR SELECT usuario, grupo FROM users;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
  OPEN todos;
  cada: LOOP
    FETCH todos INTO u, g;
    IF fin THEN LEAVE cada; END IF;
    SET c = cuenta_de(u);
    IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host <> '%') THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the server has an account named like a nubora user that is not nubora''s';
    ELSEIF NOT EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = c AND Host = '%') THEN
      EXECUTE IMMEDIATE CONCAT('CREATE USER ', QUOTE(c), '@''%'' IDENTIFIED VIA ed25519 USING ',
                               QUOTE(LEFT(TO_BASE64(RANDOM_BYTES(32)), 43)), ' REQUIRE SSL');
      INSERT INTO cuentas (cuenta) VALUES (c) ON DUPLICATE KEY UPDATE cuenta = cuenta;
    ELSEIF NOT EXISTS (SELECT 1 FROM cuentas WHERE cuenta = c) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the server has an account named like a nubora user that is not nubora''s';
    END IF;
    CALL dar_rol(c, rol_de_grupo(g));
  END LOOP;
  CLOSE todos;
END;;
DELIMITER ;

-- The profile account: only the mode, before a user is known. First, so
-- that a run that stops here leaves no workstation reading the users.
EXECUTE IMMEDIATE CONCAT('REVOKE ALL PRIVILEGES, GRANT OPTION FROM ', QUOTE(@perfil_usuario), '@', QUOTE(@perfil_host));
EXECUTE IMMEDIATE CONCAT('GRANT SELECT ON modo TO ', QUOTE(@perfil_usuario), '@', QUOTE(@perfil_host));

-- No password stays in the table.
UPDATE users SET password = '';

-- The mode is on.
INSERT INTO modo (nombre) VALUES ('cuentas del servidor') ON DUPLICATE KEY UPDATE nombre = nombre;
