-- The section table. Text compares without regard to letter case, as the program
-- expects of its engine, except the status letter, which every query compares exactly;
-- sedata holds an ISO 8601 date (yyyy-MM-dd).
CREATE TABLE Tarvoni (
    secodice       TEXT    NOT NULL COLLATE NOCASE,
    senome         TEXT    NOT NULL COLLATE NOCASE,
    seindirizzo    TEXT    COLLATE NOCASE,
    secap          TEXT    COLLATE NOCASE,
    "secittà"      TEXT    COLLATE NOCASE,
    seprovincia    TEXT    COLLATE NOCASE,
    serecapito     TEXT    COLLATE NOCASE,
    senomededica   TEXT    COLLATE NOCASE,
    secall         TEXT    COLLATE NOCASE,
    sespecial      TEXT    COLLATE NOCASE,
    seqslmanager   TEXT    COLLATE NOCASE,
    sewwlocator    TEXT    COLLATE NOCASE,
    sedata         DATE,
    seora          TEXT    COLLATE NOCASE,
    semodo         TEXT    COLLATE NOCASE,
    sefrequenza    REAL,
    serst_dato     INTEGER,
    serst_ricevuto INTEGER,
    sestatus       TEXT    DEFAULT 'N',
    seflaghf       BOOLEAN,
    seflagvhf      BOOLEAN
);
CREATE INDEX Tarvoni_secodice ON Tarvoni (secodice);
CREATE INDEX Tarvoni_secall ON Tarvoni (secall);
