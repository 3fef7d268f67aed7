-- nubora database schema: the nine tables that every workstation shares, and
-- esquema, which records the schema's version.
--
-- nubora creates, alters and drops nothing: load this file once into an empty
-- database before the first start, for example
--     CREATE DATABASE nubora CHARACTER SET latin1;
--     mariadb nubora < data/schema.sql
-- Text is stored in latin1 (the accented letters of Spanish fit in one byte) and
-- every workstation connects with the latin1 character set.
--
-- Choices this file makes where the program leaves them open:
--   * users, log: an AUTO_INCREMENT `id` primary key, so that saving a user and
--     stamping a sign-out find exactly one row even when two rows hold the same
--     values.
--   * users.usuario is unique (users_usuario): the sign-in takes a name in any
--     letter case, so a name is one account's, in any case. The column's
--     collation (latin1_swedish_ci) makes the index compare without regard to
--     letter case, some accents and trailing blanks: 'admin', 'ADMIN' and
--     'admin ' are one name.
--   * Widths: users.usuario 30 (log.usuario and reboot.usuario alike),
--     users.password 128 (an Argon2id hash string is at most 127 characters),
--     nombre/email 80, telefonos 40, grupo 20; log.nhost 255 (a host name),
--     log.ip 15 (dotted IPv4), log.estado 2 ("SI"/"NO"); reboot.id 10,
--     reboot.rb 3 ("nub"), reboot.comentario TEXT (a reason of several lines);
--     proveedores.cve_prov 10 (as productos.cve_prov), nombre/direccion 80,
--     rfc 40, detalle 255; paises.nombre 40.
--   * reboot.id is text ("3" marks a suspension) and never unique. reboot has a
--     key of its own, `folio`, so that lifting one suspension removes one row.
--     Every other column defaults to NULL, which the stop-marker statement
--     INSERT INTO reboot (rb) VALUES ("nub") relies on.
--   * Every table has a primary key, paises an `id` of its own that nubora
--     never reads: a replicating cluster (Galera) writes rows by their key,
--     and a table without one cannot be replicated safely, nor created on a
--     cluster that requires keys. The countries list in the order they were
--     added, as before.
--   * Money and quantities are DECIMAL: exact cents, no binary rounding.
--   * NOT NULL only where every insert fills the column: the row keys, the
--     columns of a sign-in record and the required columns of a product.
--     Columns that a new customer, supplier or account leaves untouched stay NULL.
--
-- The schema's versions. esquema holds a row for each version the database
-- has reached; the highest is its version. nubora itself never reads it:
-- nubora-upgrade (tools/upgrade) does, and brings a database of an earlier
-- version, or a shop's own database without one, to this file's tables (see
-- "Upgrading a shop's database" in README.md).
--   1  nubora's first tables: users and log with their `id` keys, reboot with
--      `folio`, the index log_estado; paises without a key, and two users
--      might share a name
--   2  paises with its `id` key
--   3  users.usuario unique (users_usuario)
--   4  esquema, recording the version (this file)
-- A shop's own database that nubora works on but that no version made (users
-- and log without keys, money as DOUBLE, reboot.id an integer) has no
-- version; nubora-upgrade adds the keys and indexes and leaves the types.
--
-- Workstation account with the least privileges nubora needs (replace the name,
-- the host pattern and the password; TRUNCATE, used by "Reanudar Sistema",
-- needs the DROP privilege on reboot):
--   CREATE USER 'caja'@'%' IDENTIFIED BY 'a-long-random-password';
--   GRANT SELECT ON nubora.* TO 'caja'@'%';
--   GRANT INSERT, UPDATE, DELETE ON nubora.users TO 'caja'@'%';
--   GRANT INSERT, UPDATE ON nubora.log TO 'caja'@'%';
--   GRANT INSERT, DELETE, DROP ON nubora.reboot TO 'caja'@'%';
--   GRANT INSERT, UPDATE ON nubora.clientes TO 'caja'@'%';
--   GRANT INSERT, UPDATE ON nubora.proveedores TO 'caja'@'%';
--   GRANT INSERT, UPDATE ON nubora.bancos TO 'caja'@'%';
--   GRANT INSERT, UPDATE ON nubora.productos TO 'caja'@'%';
-- empresas and paises are only read by nubora; keep their rows with another tool.

CREATE TABLE users (
  id        INT NOT NULL AUTO_INCREMENT,
  usuario   VARCHAR(30)  NOT NULL,
  password  VARCHAR(128) NOT NULL,
  nombre    VARCHAR(80)  NULL,
  telefonos VARCHAR(40)  NULL,
  email     VARCHAR(80)  NULL,
  grupo     VARCHAR(20)  NULL,
  PRIMARY KEY (id),
  UNIQUE KEY users_usuario (usuario)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE log (
  id       INT NOT NULL AUTO_INCREMENT,
  usuario  VARCHAR(30)  NOT NULL,
  fe_login DATE         NOT NULL,
  time_in  TIME         NOT NULL,
  fe_exit  DATE         NOT NULL,
  time_out TIME         NOT NULL,
  nhost    VARCHAR(255) NOT NULL,
  ip       VARCHAR(15)  NOT NULL,
  estado   VARCHAR(2)   NOT NULL,
  PRIMARY KEY (id),
  KEY log_estado (estado)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE reboot (
  folio      INT NOT NULL AUTO_INCREMENT,
  id         VARCHAR(10) NULL DEFAULT NULL,
  usuario    VARCHAR(30) NULL DEFAULT NULL,
  comentario TEXT        NULL DEFAULT NULL,
  rb         VARCHAR(3)  NULL DEFAULT NULL,
  PRIMARY KEY (folio)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE empresas (
  id          INT NOT NULL AUTO_INCREMENT,
  cve_empresa VARCHAR(10) NULL,
  nombre      VARCHAR(80) NULL,
  pais        VARCHAR(40) NULL,
  direccion   VARCHAR(80) NULL,
  rfc         VARCHAR(40) NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE paises (
  id     INT NOT NULL AUTO_INCREMENT,
  nombre VARCHAR(40) NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE clientes (
  id          INT NOT NULL AUTO_INCREMENT,
  cve_empresa VARCHAR(10) NULL,
  nombre      VARCHAR(80) NULL,
  pais        VARCHAR(40) NULL,
  direccion   VARCHAR(80) NULL,
  cp          VARCHAR(10) NULL,
  edo         VARCHAR(40) NULL,
  cve_cliente VARCHAR(10) NULL,
  rfc         VARCHAR(40) NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE proveedores (
  id        INT NOT NULL AUTO_INCREMENT,
  cve_prov  VARCHAR(10)  NULL,
  nombre    VARCHAR(80)  NULL,
  direccion VARCHAR(80)  NULL,
  rfc       VARCHAR(40)  NULL,
  detalle   VARCHAR(255) NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE bancos (
  id            INT NOT NULL AUTO_INCREMENT,
  nombre        VARCHAR(80)   NULL,
  cuenta        VARCHAR(60)   NULL,
  cve_banco     VARCHAR(10)   NULL,
  saldo_inicial DECIMAL(14,2) NULL,
  saldo_final   DECIMAL(14,2) NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE productos (
  id          INT NOT NULL AUTO_INCREMENT,
  cve_prod    VARCHAR(20)   NOT NULL,
  descripcion VARCHAR(60)   NOT NULL,
  precio      DECIMAL(14,2) NOT NULL,
  cantidad    DECIMAL(14,3) NOT NULL,
  cve_empresa VARCHAR(10)   NOT NULL,
  cve_prov    VARCHAR(10)   NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE esquema (
  version INT NOT NULL,
  PRIMARY KEY (version)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

INSERT INTO esquema (version) VALUES (4);
