-- The event table of the user administration window, in the file
-- UserEvent.DB beside Users.DB (see Users.sql). The console reads, filters,
-- prints and clears its rows but never adds any:
--     sqlite3 PowerDb/UserEvent.DB < UserEvent.sql
--
-- Date is "yyyy-MM-dd", Time "HH:mm:ss".

CREATE TABLE UserEvent (
    Name  TEXT,
    Date  TEXT,
    Time  TEXT,
    Event TEXT
);
