#pragma once
// The outline of Italy and its neighbours under the section map: coastlines and borders
// from the shipped file contorni.mappa (made by tools/contorni from Natural Earth).
//
// The file: lines starting with '#' are comments; the first other line is
// "TARVONI-CONTORNI 2 <lines> <points>"; each further line is a kind letter (C coastline,
// B border) and the points "x,y" in ten-thousandths of a degree (longitude, latitude), the
// first absolute and the others as differences from the one before; the last line is
// "FINE". The counts and the end mark tell a whole file from one cut after a whole line.
// The files of version 1 (no counts, no end) are refused.

#include <QByteArray>
#include <QList>
#include <QPolygonF>
#include <QString>

namespace mappa {

// An outline is a few thousand points in a few hundred kilobytes (the shipped one: 8,529
// points): beyond these a file is refused unread. Within them a hostile file can still be
// slow to stroke (a zigzag over the whole view): the map bounds its drawing by itself
// (VistaMappa::disegnaTratti), and 50,000 such points repaint under 50 ms (bench_mappa).
inline constexpr qsizetype DIMENSIONE_MASSIMA = qsizetype(4) * 1024 * 1024;
inline constexpr qint64 PUNTI_MASSIMI = 50000;

struct Linea
{
    bool confine = false;  // a border between two countries; else a coastline
    QPolygonF punti;       // longitude, latitude in degrees
};

struct Contorni
{
    QList<Linea> linee;
    QString errore;  // empty when read; else why not (and no lines)
};

Contorni leggiContorni(const QByteArray &testo);
Contorni caricaContorni(const QString &file);

}  // namespace mappa
