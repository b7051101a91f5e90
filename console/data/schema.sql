-- The console's database. The build creates Table/orvane2020.sdb from this
-- file; the program itself creates no table.

CREATE TABLE PowerCfg (
    ID        INTEGER PRIMARY KEY,
    PowerName TEXT,
    PowerAdd  INTEGER,
    CurUp     REAL,
    VolCfg    REAL,
    PowerUp   REAL
);

CREATE TABLE PowerData (
    ID        INTEGER PRIMARY KEY,
    PowerName TEXT,
    PowerAdd  INTEGER,
    iCurrent  REAL,
    iVoltage  REAL,
    iPower    REAL,
    uDateTime TEXT
);

-- uDateTime is "yyyy-MM-dd HH:mm:ss": text order is time order, so the
-- report's day and range queries and its ordering run on this index.
CREATE INDEX PowerData_uDateTime ON PowerData (uDateTime);

CREATE TABLE UserEvent (
    uName TEXT,
    uDate TEXT,
    uTime TEXT,
    Event TEXT
);

CREATE TABLE usercfg (
    username  TEXT,
    uDate     TEXT,
    uTime     TEXT,
    uPassword TEXT,
    uType     TEXT
);
