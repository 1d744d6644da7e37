#!/usr/bin/env node
// Turns the Natural Earth country outlines of the npm package world-atlas (TopoJSON,
// 1:10m) into the compact outline file of the section map: the coastlines and borders
// that cross the box around Italy, simplified, as lines of delta-coded integers.
//
//   node contorni.js <countries-10m.json> <versione di world-atlas> > data/contorni.mappa
//
// Each TopoJSON arc is drawn once: an arc that two countries share is a border (B),
// one that belongs to a single country is a coastline (C). Coordinates are in
// ten-thousandths of a degree, longitude then latitude; the first point of a line is
// absolute, the others are differences from the one before.
'use strict';
const fs = require('fs');

const [file, versione] = process.argv.slice(2);
if (!file || !versione) {
  console.error('uso: node contorni.js <countries-10m.json> <versione>');
  process.exit(2);
}
const topo = JSON.parse(fs.readFileSync(file, 'utf8'));

// The box the map can show: Italy, Malta, Corsica and the neighbours' coasts.
const BOX = { ovest: 3.0, est: 22.0, sud: 34.5, nord: 49.0 };
// Douglas-Peucker tolerance in degrees (about 200 m): finer than a pixel at the zoom a
// whole region fills the window.
const TOLLERANZA = 0.002;
const SCALA = 10000;

// Absolute coordinates of every arc.
const [sx, sy] = topo.transform.scale;
const [tx, ty] = topo.transform.translate;
const archi = topo.arcs.map((arco) => {
  let x = 0, y = 0;
  return arco.map(([dx, dy]) => {
    x += dx;
    y += dy;
    return [x * sx + tx, y * sy + ty];
  });
});

// How many countries use each arc.
const uso = new Array(archi.length).fill(0);
function contaArchi(geometria) {
  const visti = new Set();
  const visita = (a) => {
    if (Array.isArray(a)) a.forEach(visita);
    else visti.add(a < 0 ? ~a : a);
  };
  visita(geometria.arcs || []);
  for (const i of visti) uso[i] += 1;
}
topo.objects.countries.geometries.forEach(contaArchi);

const dentro = ([x, y]) => x >= BOX.ovest && x <= BOX.est && y >= BOX.sud && y <= BOX.nord;

// The pieces of a line inside the box; a piece keeps the first point outside on either
// side, so that lines reach the edge of the box.
function taglia(punti) {
  const pezzi = [];
  let pezzo = [];
  for (let i = 0; i < punti.length; ++i) {
    const vicinoDentro = dentro(punti[i]) || (i > 0 && dentro(punti[i - 1])) ||
                         (i + 1 < punti.length && dentro(punti[i + 1]));
    if (vicinoDentro) {
      pezzo.push(punti[i]);
    } else if (pezzo.length) {
      pezzi.push(pezzo);
      pezzo = [];
    }
  }
  if (pezzo.length) pezzi.push(pezzo);
  return pezzi.filter((p) => p.length >= 2);
}

function semplifica(punti) {
  if (punti.length <= 2) return punti;
  const tieni = new Array(punti.length).fill(false);
  tieni[0] = tieni[punti.length - 1] = true;
  const pila = [[0, punti.length - 1]];
  while (pila.length) {
    const [a, b] = pila.pop();
    const [ax, ay] = punti[a], [bx, by] = punti[b];
    const dx = bx - ax, dy = by - ay;
    const lung = Math.hypot(dx, dy);
    let massimo = -1, indice = -1;
    for (let i = a + 1; i < b; ++i) {
      const [px, py] = punti[i];
      const d = lung === 0 ? Math.hypot(px - ax, py - ay)
                           : Math.abs(dy * (px - ax) - dx * (py - ay)) / lung;
      if (d > massimo) { massimo = d; indice = i; }
    }
    if (massimo > TOLLERANZA) {
      tieni[indice] = true;
      pila.push([a, indice], [indice, b]);
    }
  }
  return punti.filter((_, i) => tieni[i]);
}

const righe = [];
let quantiPunti = 0;
archi.forEach((arco, i) => {
  if (uso[i] === 0) return;
  for (const pezzo of taglia(arco)) {
    const interi = semplifica(pezzo).map(([x, y]) => [Math.round(x * SCALA), Math.round(y * SCALA)]);
    // Points that rounding made equal add nothing.
    const unici = interi.filter((p, k) => k === 0 || p[0] !== interi[k - 1][0] || p[1] !== interi[k - 1][1]);
    if (unici.length < 2) continue;
    const testo = unici.map(([x, y], k) =>
      k === 0 ? `${x},${y}` : `${x - unici[k - 1][0]},${y - unici[k - 1][1]}`);
    righe.push((uso[i] > 1 ? 'B ' : 'C ') + testo.join(' '));
    quantiPunti += unici.length;
  }
});

process.stdout.write(
  '# Contorni dell\'Italia e dei paesi vicini per la mappa delle sezioni di Tarvoni.\n' +
  '# Fonte: Natural Earth, Admin 0 - Countries 1:10m, versione 4.1.0 (dominio pubblico),\n' +
  `# dal file countries-10m.json del pacchetto npm world-atlas ${versione}.\n` +
  '# Rigenerare con tools/contorni/contorni.sh; vedere data/FONTI.md.\n' +
  `# ${righe.length} linee, ${quantiPunti} punti; riquadro ${BOX.ovest} ${BOX.sud} ${BOX.est} ${BOX.nord}.\n` +
  `TARVONI-CONTORNI 2 ${righe.length} ${quantiPunti}\n` +
  righe.join('\n') + '\nFINE\n');
