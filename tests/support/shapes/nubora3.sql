-- The tables of nubora's third schema: today's tables without esquema, the
-- table that records the schema's version.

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
