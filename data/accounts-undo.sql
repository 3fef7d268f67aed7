-- nubora "cuentas del servidor" off again: back to the default mode, in
-- which one profile account reads and writes for every workstation and
-- nubora checks the users' passwords (users.password, Argon2id) itself.
--
-- Run by the server's administrator in the shop's database, after setting
-- the profile account, as for data/accounts.sql:
--     SET @perfil_usuario = 'caja', @perfil_host = '%';
--     SOURCE data/accounts-undo.sql
-- tools/accounts disable does this for you. Running it again is harmless,
-- and so is running it on a database that never had the mode.
--
-- In this order:
--   * the mode off (the row of `modo` goes): a nubora signing in from then on
--     reads the default mode, and its profile account may read nothing else
--     until the end;
--   * the triggers, procedures and functions of the mode, every account that
--     `cuentas` lists ('name'@'%'), the roles Sesion, Vendedor, Contador and
--     Admin and the definer 'nubora_cuentas'@'localhost' (these two only when
--     no other database of the server has procedures of the mode), and the
--     tables `cuentas` and `modo`;
--   * every user whose users.password is empty (in this mode: every user)
--     gets '$argon2id$sin-contrasena', which no typed password matches: an
--     empty one would let in whoever types none. The administrator sets the
--     passwords again ("Administración de Usuarios", or tools/accounts
--     disable, which can set them as typed);
--   * last, the profile account gets back the least privileges nubora needs
--     in this database (the head of data/schema.sql) and loses its grant on
--     `modo`.
-- Users' rows, the login log and everything else stay as they are.

DELIMITER ;;

-- Stop before anything changes when the settings are missing or name no account.
BEGIN NOT ATOMIC
  IF @perfil_usuario IS NULL OR @perfil_host IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'set @perfil_usuario and @perfil_host to the profile account first';
  END IF;
  IF DATABASE() IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'run this in the shop''s database (USE it first)';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM mysql.global_priv
                 WHERE User = @perfil_usuario AND Host = @perfil_host) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no account on this server is the profile account @perfil_usuario, @perfil_host';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.TABLES
                 WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users') THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'this database has no table users: not a nubora database';
  END IF;
END;;

-- The mode off.
BEGIN NOT ATOMIC
  IF EXISTS (SELECT 1 FROM information_schema.TABLES
             WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'modo') THEN
    EXECUTE IMMEDIATE 'DELETE FROM modo';
  END IF;
END;;

DELIMITER ;

DROP TRIGGER IF EXISTS log_propio_alta;
DROP TRIGGER IF EXISTS log_propio_salida;
DROP PROCEDURE IF EXISTS usuario_agregar;
DROP PROCEDURE IF EXISTS usuario_guardar;
DROP PROCEDURE IF EXISTS usuario_eliminar;
DROP PROCEDURE IF EXISTS dar_rol;
DROP PROCEDURE IF EXISTS comprobar_clave;
DROP FUNCTION IF EXISTS rol_de_grupo;
DROP FUNCTION IF EXISTS cuenta_de;
DROP FUNCTION IF EXISTS clave_de;
DROP FUNCTION IF EXISTS cuenta_de_sesion;
DROP FUNCTION IF EXISTS ahora_del_servidor;
DROP FUNCTION IF EXISTS sello_del_servidor;
DROP FUNCTION IF EXISTS usuario_de_sesion;
DROP FUNCTION IF EXISTS ip_de_sesion;

DELIMITER ;;

-- The accounts nubora made, then what belongs to the whole server.
BEGIN NOT ATOMIC
  DECLARE c VARCHAR(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
  DECLARE fin INT DEFAULT 0;
  DECLARE todas CURSOR FOR SELECT cuenta FROM cuentas;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fin = 1;
  IF EXISTS (SELECT 1 FROM information_schema.TABLES
             WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'cuentas') THEN
    OPEN todas;
    cada: LOOP
      FETCH todas INTO c;
      IF fin THEN LEAVE cada; END IF;
      EXECUTE IMMEDIATE CONCAT('DROP USER IF EXISTS ', QUOTE(c), '@''%''');
      EXECUTE IMMEDIATE 'DELETE FROM cuentas WHERE cuenta = ?' USING c;
    END LOOP;
    CLOSE todas;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.ROUTINES
                 WHERE DEFINER = 'nubora_cuentas@localhost' AND ROUTINE_SCHEMA <> DATABASE()) THEN
    DROP ROLE IF EXISTS Sesion, Vendedor, Contador, Admin;
    DROP USER IF EXISTS 'nubora_cuentas'@'localhost';
  END IF;
END;;

DELIMITER ;

DROP TABLE IF EXISTS cuentas;
DROP TABLE IF EXISTS modo;

-- No user signs in with no password.
UPDATE users SET password = '$argon2id$sin-contrasena' WHERE password = '';

-- The profile account: the least privileges nubora needs, on this database.
DELIMITER ;;
BEGIN NOT ATOMIC
  DECLARE quien TEXT DEFAULT CONCAT(QUOTE(@perfil_usuario), '@', QUOTE(@perfil_host));
  DECLARE db TEXT DEFAULT CONCAT('`', REPLACE(DATABASE(), '`', '``'), '`');
  BEGIN
    -- Its grant on `modo`, when it has one (not on a database that never had the mode).
    DECLARE CONTINUE HANDLER FOR 1147 BEGIN END;
    EXECUTE IMMEDIATE CONCAT('REVOKE SELECT ON ', db, '.modo FROM ', quien);
  END;
  EXECUTE IMMEDIATE CONCAT('GRANT SELECT ON ', db, '.* TO ', quien);
  EXECUTE IMMEDIATE CONCAT('GRANT INSERT, UPDATE, DELETE ON ', db, '.users TO ', quien);
  EXECUTE IMMEDIATE CONCAT('GRANT INSERT, UPDATE ON ', db, '.log TO ', quien);
  EXECUTE IMMEDIATE CONCAT('GRANT INSERT, DELETE, DROP ON ', db, '.reboot TO ', quien);
  EXECUTE IMMEDIATE CONCAT('GRANT INSERT, UPDATE ON ', db, '.clientes TO ', quien);
  EXECUTE IMMEDIATE CONCAT('GRANT INSERT, UPDATE ON ', db, '.proveedores TO ', quien);
  EXECUTE IMMEDIATE CONCAT('GRANT INSERT, UPDATE ON ', db, '.bancos TO ', quien);
  EXECUTE IMMEDIATE CONCAT('GRANT INSERT, UPDATE ON ', db, '.productos TO ', quien);
END;;
DELIMITER ;
