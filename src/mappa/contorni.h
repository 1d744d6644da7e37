#pragma once
// The outline of Italy and its neighbours under the section map: coastlines and borders
// from the shipped file contorni.mappa (made by tools/contorni from Natural Earth).
//
// The file: lines starting with '#' are comments; the first other line is
// "TARVONI-CONTORNI 1"; each further line is a kind letter (C coastline, B border) and
// the points "x,y" in ten-thousandths of a degree (longitude, latitude), the first
// absolute and the others as differences from the one before.

#include <QByteArray>
#include <QList>
#include <QPolygonF>
#include <QString>

namespace mappa {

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
