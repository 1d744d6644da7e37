#!/usr/bin/env python3
"""Writes the test archives of the Jet import: a table `Tarvoni` with its rows added to a copy
of an empty database made by Microsoft Access (Jet 4), so that the file around the table is
Access's own.

    python3 tools/fixturejet.py <empty Jet 4 .mdb> <output .mdb> <variant>

variants: tarvoni (the old archive's columns, one extra Memo column, varied rows),
senzacodice (no secodice column), molte:<n> (n generated rows, for the benchmark).

Only what a reader needs is written: the table definition page (no indexes), data pages, the
table's two usage maps beside the others on their page, a row of MSysObjects, and the bits of
the appended pages cleared in the global usage map of page 1 (which marks free pages). The
indexes of MSysObjects are not updated: readers that scan the catalogue (libmdb, mdb-reader)
find the table; one that walks the catalogue's indexes would not.
"""

import datetime
import struct
import sys

P = 4096
TAG = 1625
BOOL, BYTE, INT, LONG, MONEY, FLOAT, DOUBLE, DATETIME, TEXT, MEMO = 1, 2, 3, 4, 5, 6, 7, 8, 10, 12
FIXED_LEN = {BOOL: 1, BYTE: 1, INT: 2, LONG: 4, MONEY: 8, FLOAT: 4, DOUBLE: 8, DATETIME: 8}


class Jet4:
    pagina = 4096
    conta_righe = 12  # where a data page keeps its row count; the offsets follow
    largo = 'H'  # the row's column count, end of data, offsets and count of variable columns
    mappa = 64  # bytes of a type 0 usage map
    versione = 1

    @staticmethod
    def testo(s):
        """Compressed (FF FE, a byte a character) when every character fits a byte and that
        is shorter, UCS-2 otherwise."""
        if s and all(0 < ord(c) < 256 for c in s) and 2 + len(s) < 2 * len(s):
            return b'\xff\xfe' + s.encode('latin-1')
        return s.encode('utf-16-le')

    @staticmethod
    def nome(s):
        return s.encode('utf-16-le')


class Jet3:
    pagina = 2048
    conta_righe = 8
    largo = 'B'
    mappa = 128
    versione = 0

    @staticmethod
    def testo(s):
        # Access 97 writes text in the code page of Windows: Western Europe's.
        return s.encode('cp1252')

    nome = testo


F = Jet4


def u16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def data_jet(v):
    base = datetime.datetime(1899, 12, 30)
    if isinstance(v, datetime.date) and not isinstance(v, datetime.datetime):
        v = datetime.datetime(v.year, v.month, v.day)
    delta = v - base
    return delta.days + delta.seconds / 86400.0


def valore_fisso(tipo, v):
    if tipo == BYTE:
        return struct.pack('<B', v)
    if tipo == INT:
        return struct.pack('<h', v)
    if tipo == LONG:
        return struct.pack('<i', v)
    if tipo == MONEY:
        return struct.pack('<q', round(v * 10000))
    if tipo == FLOAT:
        return struct.pack('<f', v)
    if tipo == DOUBLE:
        return struct.pack('<d', v)
    if tipo == DATETIME:
        return struct.pack('<d', data_jet(v))
    raise ValueError(tipo)


class Colonna:
    def __init__(self, nome, tipo, lunghezza=0):
        self.nome, self.tipo = nome, tipo
        self.fissa = tipo in FIXED_LEN
        self.caratteri = lunghezza
        self.lunghezza = FIXED_LEN.get(tipo, 0)
        self.num = self.off_v = self.off_f = 0

    def dimensione(self):
        # Jet 4 declares a text column's size in bytes of UCS-2.
        if self.tipo == TEXT:
            return self.caratteri * (2 if F is Jet4 else 1)
        return self.lunghezza


def disponi(colonne):
    off_f = 0
    var = 0
    for i, c in enumerate(colonne):
        c.num = i
        if c.fissa:
            c.off_f = off_f
            if c.tipo != BOOL:
                off_f += c.lunghezza
        else:
            c.off_v = var
            var += 1
    return var


def riga(colonne, valori):
    """A row: column count, fixed columns, variable columns, the end of data, the offsets of
    the variable columns in reverse order, their count, the null mask. Jet 3 keeps the
    counts and offsets in a byte each: a row of 256 bytes or more would need its jump table,
    which this tool does not write."""
    n = len(colonne)
    w = '<' + F.largo
    fisse = bytearray(sum(c.lunghezza for c in colonne if c.fissa and c.tipo != BOOL))
    maschera = bytearray((n + 7) // 8)
    variabili = [c for c in colonne if not c.fissa]
    for c in colonne:
        v = valori.get(c.nome)
        if v is None:
            continue
        if c.tipo == BOOL:
            if v:
                maschera[c.num // 8] |= 1 << (c.num % 8)
            continue
        maschera[c.num // 8] |= 1 << (c.num % 8)
        if c.fissa:
            b = valore_fisso(c.tipo, v)
            fisse[c.off_f:c.off_f + len(b)] = b
    out = bytearray(struct.pack(w, n)) + fisse
    offsets = []
    for c in variabili:
        offsets.append(len(out))
        v = valori.get(c.nome)
        if v is None:
            continue
        if isinstance(v, bytes):
            out += v
        elif c.tipo == MEMO:
            b = F.testo(v)
            out += struct.pack('<I', len(b) | 0x80000000) + bytes(8) + b
        elif c.tipo == TEXT:
            out += F.testo(v)
        else:
            raise ValueError(c.nome)
    eod = len(out)
    if variabili:
        out += struct.pack(w, eod)
        for o in reversed(offsets):
            out += struct.pack(w, o)
        out += struct.pack(w, len(variabili))
    out += maschera
    if F is Jet3 and len(out) >= 256:
        raise SystemExit('riga Jet 3 di %d byte: servirebbe la tabella dei salti' % len(out))
    return bytes(out)


def pagina_dati(tdef, righe):
    p = bytearray(F.pagina)
    p[0], p[1] = 1, 1
    struct.pack_into('<I', p, 4, tdef)
    for r in righe:
        aggiungi_riga(p, r)
    return p


def aggiungi_riga(p, r):
    """Adds a row to a data page that has room for it; returns its number on the page."""
    rc = F.conta_righe
    n = u16(p, rc)
    fine = min([F.pagina] + [u16(p, rc + 2 + 2 * i) & 0x1FFF for i in range(n)])
    libero = fine - (rc + 2) - 2 * (n + 1)
    if libero < len(r):
        raise RuntimeError('pagina piena')
    fine -= len(r)
    p[fine:fine + len(r)] = r
    struct.pack_into('<H', p, rc + 2 + 2 * n, fine)
    struct.pack_into('<H', p, rc, n + 1)
    struct.pack_into('<H', p, 2, fine - (rc + 2) - 2 * (n + 1))
    return n


def definizione(colonne, righe, usate, libere):
    nvar = disponi(colonne)
    p = bytearray(F.pagina)
    p[0], p[1] = 2, 1
    if F is Jet4:
        h = struct.pack('<IIII', 0, TAG, righe, 0) + b'\x01\x00\x00\x00' + bytes(4) + bytes(8)
    else:
        p[2:4] = b'VC'
        h = struct.pack('<III', 0, righe, 0)
    h += struct.pack('<BHHHIIII', 0x4E, len(colonne), nvar, len(colonne), 0, 0, usate, libere)
    p[8:8 + len(h)] = h
    o = 8 + len(h)
    for c in colonne:
        testuale = c.tipo in (TEXT, MEMO)
        flags = (1 if c.fissa else 0) | 2
        if F is Jet4:
            b = struct.pack('<BIHHHHHBBIHH', c.tipo, TAG, c.num, c.off_v, c.num + 1, 0x409, 0, flags,
                            1 if testuale else 0, 0, c.off_f, c.dimensione())
        else:
            b = struct.pack('<BHHHHHHBHH', c.tipo, c.num, c.off_v, c.num + 1, 1, 0x409,
                            0x4E4 if testuale else 0, flags, c.off_f, c.dimensione())
        p[o:o + len(b)] = b
        o += len(b)
    for c in colonne:
        b = struct.pack('<' + F.largo, len(F.nome(c.nome))) + F.nome(c.nome)
        p[o:o + len(b)] = b
        o += len(b)
    p[o:o + 2] = b'\xff\xff'
    o += 2
    struct.pack_into('<I', p, 8, o)
    if F is Jet4:
        struct.pack_into('<H', p, 2, F.pagina - o - 8)
    return p


def mappa(pagine):
    m = bytearray(F.mappa)
    for n in pagine:
        m[n // 8] |= 1 << (n % 8)
    return b'\x00' + struct.pack('<I', 0) + bytes(m)


def colonne_tdef(p):
    """Names, types, flags and fixed offsets of a table definition's columns (MSysObjects)."""
    if F is Jet4:
        nreal, ncols, o, voce = u32(p, 51), u16(p, 45), 63 + 12 * u32(p, 51), 25
        campi = dict(num=5, off_v=7, flags=15, off_f=21, len=23)
    else:
        nreal, ncols, o, voce = u32(p, 31), u16(p, 25), 43 + 8 * u32(p, 31), 18
        campi = dict(num=1, off_v=3, flags=13, off_f=14, len=16)
    cols = []
    for _ in range(ncols):
        c = dict(tipo=p[o])
        for k, d in campi.items():
            c[k] = p[o + d] if k == 'flags' else u16(p, o + d)
        cols.append(c)
        o += voce
    for c in cols:
        if F is Jet4:
            n = u16(p, o)
            c['nome'] = p[o + 2:o + 2 + n].decode('utf-16-le')
            o += 2 + n
        else:
            n = p[o]
            c['nome'] = p[o + 1:o + 1 + n].decode('cp1252')
            o += 1 + n
    return cols


def campi_riga(cols, r):
    """The fixed values and the variable fields of a catalogue row, by column name."""
    n = (len(cols) + 7) // 8
    w = struct.calcsize(F.largo)
    nv = struct.unpack_from('<' + F.largo, r, len(r) - n - w)[0]
    offs = [struct.unpack_from('<' + F.largo, r, len(r) - n - w * (2 + i))[0] for i in range(nv + 1)]
    out = {}
    for c in cols:
        if c['flags'] & 1:
            out[c['nome']] = r[w + c['off_f']:w + c['off_f'] + c['len']]
        elif c['off_v'] < nv:
            out[c['nome']] = r[offs[c['off_v']]:offs[c['off_v'] + 1]]
    return out


def righe_pagina(p):
    rc = F.conta_righe
    n = u16(p, rc)
    fine = F.pagina
    for i in range(n):
        o = u16(p, rc + 2 + 2 * i)
        if not o & 0xC000:
            yield p[o & 0x1FFF:fine]
        fine = o & 0x1FFF


def pagine_mappa(pagine, puntatore):
    pag, riga_n = puntatore >> 8, puntatore & 0xFF
    p = pagine[pag]
    rc = F.conta_righe
    inizio = u16(p, rc + 2 + 2 * riga_n) & 0x1FFF
    fine = F.pagina if riga_n == 0 else u16(p, rc + 2 + 2 * (riga_n - 1)) & 0x1FFF
    m = p[inizio:fine]
    assert m[0] == 0, 'mappa non di tipo 0'
    partenza = u32(m, 1)
    return [partenza + i for i in range((len(m) - 5) * 8) if m[5 + i // 8] & (1 << (i % 8))]


def scrivi(modello, uscita, colonne, righe):
    global F
    db = bytearray(open(modello, 'rb').read())
    if db[4:19] != b'Standard Jet DB' or db[0x14] not in (0, 1):
        raise SystemExit('il modello non è un database Jet 3 o Jet 4')
    F = Jet4 if db[0x14] == 1 else Jet3
    P = F.pagina
    if len(db) % P:
        raise SystemExit('il modello non è fatto di pagine intere')
    pagine = [db[i * P:(i + 1) * P] for i in range(len(db) // P)]
    primo = len(pagine)
    tdef = primo

    # Rows on as many data pages as they need.
    disponi(colonne)
    corpi = [riga(colonne, r) for r in righe]
    gruppi, attuale, spazio = [], [], P - F.conta_righe - 2
    for r in corpi:
        if len(r) + 2 > spazio:
            gruppi.append(attuale)
            attuale, spazio = [], P - F.conta_righe - 2
        attuale.append(r)
        spazio -= len(r) + 2
    if attuale or not gruppi:
        gruppi.append(attuale)
    dati = [pagina_dati(tdef, g) for g in gruppi]
    numeri_dati = list(range(primo + 1, primo + 1 + len(dati)))
    if numeri_dati[-1] >= F.mappa * 8:
        raise SystemExit('troppe righe per una mappa di tipo 0')

    # The table's usage maps go where Access keeps those of the other tables: on a page of
    # usage maps (a data page of no table) that has room, MSysObjects' own first.
    tdef_cat = pagine[2]
    uso_cat = u32(tdef_cat, 55 if F is Jet4 else 35)
    candidate = [uso_cat >> 8] + [i for i, p in enumerate(pagine) if p[0] == 1 and u32(p, 4) == 0]
    for pm in candidate:
        p = pagine[pm]
        if u16(p, 2) >= 2 * (len(mappa([])) + 2):
            usate = aggiungi_riga(p, mappa(numeri_dati))
            libere = aggiungi_riga(p, mappa(numeri_dati))
            break
    else:
        raise SystemExit('nessuna pagina di mappe ha posto')
    pagine.append(definizione(colonne, len(righe), (pm << 8) | usate, (pm << 8) | libere))
    pagine.extend(dati)

    # The catalogue row, as Access writes that of a user table: the parent and the owner of
    # one already there, else the Tables container and the stub owner of an empty database.
    cat = colonne_tdef(tdef_cat)
    cat_cols = []
    for c in sorted(cat, key=lambda c: c['num']):
        col = Colonna(c['nome'], c['tipo'])
        col.fissa = bool(c['flags'] & 1)
        col.lunghezza = c['len']
        cat_cols.append(col)
    disponi(cat_cols)
    parente, proprietario = 0x0F000001, b'\xa6\x33'
    pagine_cat = pagine_mappa(pagine, uso_cat)
    for n in pagine_cat:
        if pagine[n][0] != 1:
            continue
        for r in righe_pagina(pagine[n]):
            v = campi_riga(cat, r)
            if struct.unpack('<h', v['Type'])[0] == 1 and u32(v['Flags'], 0) == 0:
                parente, proprietario = u32(v['ParentId'], 0), bytes(v.get('Owner', proprietario))
    adesso = datetime.datetime(2026, 12, 18, 9, 0, 0)
    rcat = riga(cat_cols, {'Id': tdef, 'ParentId': parente, 'Type': 1, 'DateCreate': adesso,
                           'DateUpdate': adesso, 'Flags': 0, 'Owner': proprietario,
                           'Name': F.nome('Tarvoni')})
    for n in pagine_cat:
        if pagine[n][0] == 1:
            try:
                aggiungi_riga(pagine[n], rcat)
                break
            except RuntimeError:
                continue
    else:
        raise SystemExit('nessuna pagina del catalogo ha posto')
    struct.pack_into('<I', tdef_cat, 16 if F is Jet4 else 12, u32(tdef_cat, 16 if F is Jet4 else 12) + 1)

    # Page 1 holds the global map of free pages: the appended ones are in use.
    globale = pagine[1]
    og = u16(globale, F.conta_righe + 2) & 0x1FFF
    assert globale[og] == 0 and u32(globale, og + 1) == 0
    for n in range(primo, len(pagine)):
        byte = og + 5 + n // 8
        if byte < P:
            globale[byte] &= ~(1 << (n % 8)) & 0xFF

    assert all(len(p) == P for p in pagine)
    with open(uscita, 'wb') as f:
        for p in pagine:
            f.write(p)


COLONNE = [
    ('secodice', TEXT, 15), ('senome', TEXT, 50), ('seindirizzo', TEXT, 100), ('secap', TEXT, 5),
    ('secittà', TEXT, 50), ('seprovincia', TEXT, 2), ('serecapito', TEXT, 100),
    ('senomededica', TEXT, 100), ('secall', TEXT, 15), ('sespecial', TEXT, 15),
    ('seqslmanager', TEXT, 15), ('sewwlocator', TEXT, 6), ('sedata', DATETIME, 0), ('seora', TEXT, 5),
    ('semodo', TEXT, 10), ('sefrequenza', DOUBLE, 0), ('serst_dato', LONG, 0),
    ('serst_ricevuto', INT, 0), ('sestatus', TEXT, 1), ('seflaghf', BOOL, 0), ('seflagvhf', BOOL, 0),
]

D = datetime.date
DT = datetime.datetime
RIGHE = [
    {'secodice': 'A01', 'senome': 'Forlì', 'seindirizzo': 'Via Ravegnana 7', 'secap': '47121',
     'secittà': 'Forlì', 'seprovincia': 'FC', 'serecapito': 'Casella postale 12',
     'senomededica': 'Niccolò Rossi', 'SECALL': 'IQ4FO', 'sespecial': 'II4FO',
     'seqslmanager': 'IK4ABC', 'sewwlocator': 'JN64CF', 'sedata': D(2003, 5, 17), 'seora': '14.35',
     'semodo': 'SSB', 'sefrequenza': 14.2, 'serst_dato': 59, 'serst_ricevuto': 57, 'sestatus': 'L',
     'seflaghf': True, 'seflagvhf': False, 'senote': 'Cartolina chiesta via bureau.'},
    {'secodice': 'B02', 'senome': 'Cantù', 'secittà': 'Cantù', 'seprovincia': 'CO',
     'SECALL': 'IQ2CU', 'sewwlocator': 'JN45NR', 'sedata': DT(2005, 11, 3, 21, 40), 'seora': '21.40',
     'semodo': 'FM', 'sefrequenza': 144.3, 'serst_dato': 59, 'serst_ricevuto': 59, 'sestatus': 'C',
     'seflaghf': False, 'seflagvhf': True, 'senote': 'Recapito: Città € 3, è così'},
    {'secodice': 'C03', 'senome': 'Sant\'Agata di Militello', 'secittà': 'Sant\'Agata',
     'seprovincia': 'ME', 'SECALL': 'IQ9SA', 'sedata': D(1999, 12, 31), 'seora': '23.59',
     'semodo': 'CW', 'sefrequenza': 7.0, 'serst_dato': 599, 'serst_ricevuto': 579, 'sestatus': 'A',
     'seflaghf': True, 'seflagvhf': True},
    {'secodice': 'D04', 'senome': 'Ascoli Piceno', 'SECALL': 'IQ6AP', 'sestatus': 'N',
     'seflaghf': False, 'seflagvhf': False},
    {'secodice': 'E05', 'senome': ''},
]


def variante(nome):
    colonne = [Colonna(n if n != 'secall' else 'SECALL', t, l) for n, t, l in COLONNE]
    righe = [dict(r) for r in RIGHE]
    if nome == 'tarvoni':
        colonne.append(Colonna('senote', MEMO))
    elif nome == 'senzacodice':
        colonne = [c for c in colonne if c.nome != 'secodice']
    elif nome.startswith('molte:'):
        n = int(nome.split(':')[1])
        stati = 'NLCA'
        righe = []
        for i in range(n):
            righe.append({'secodice': 'S%05d' % i, 'senome': 'Sezione di Forlì %d' % i,
                          'secittà': 'Città %d' % i, 'seprovincia': 'FC', 'SECALL': 'IQ%dX' % (i % 10),
                          'sewwlocator': 'JN64CF', 'sedata': D(2000 + i % 20, 1 + i % 12, 1 + i % 28),
                          'seora': '12.00', 'semodo': 'SSB', 'sefrequenza': 14.2, 'serst_dato': 59,
                          'serst_ricevuto': 59, 'sestatus': stati[i % 4], 'seflaghf': i % 2 == 0,
                          'seflagvhf': i % 3 == 0})
    else:
        raise SystemExit('variante sconosciuta: ' + nome)
    return colonne, righe


if __name__ == '__main__':
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    colonne, righe = variante(sys.argv[3])
    scrivi(sys.argv[1], sys.argv[2], colonne, righe)
