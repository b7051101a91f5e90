-- The user table of the user administration window, in the file Users.DB of
-- the folder that the alias PowerDb names (Config.ini [Alias] PowerDb=,
-- default PowerDb beside the program). The console never creates it:
--     sqlite3 PowerDb/Users.DB < Users.sql
--
-- Table order is row order (rowid). ID is the record's position in that
-- order, renumbered after a delete, so it must not be the rowid itself.
-- Password holds a yescrypt hash ("$y$..."); a value stored before hashing
-- was adopted (the password as typed) is still accepted and replaced by a
-- hash when the user is next modified.

CREATE TABLE Users (
    ID       INTEGER,
    Name     TEXT,
    Password TEXT,
    Type     TEXT,
    Date     TEXT,
    Time     TEXT
);
