// Times adif-parser-ts on one file, for bench_adif:
//   node parse_adif.js <npm prefix> <file.adi> <runs>
// Prints "RESULT <median CPU ms> <median wall ms> <records>"; CPU time is the process's,
// garbage collector threads included.
'use strict';
const fs = require('fs');
const path = require('path');
const { AdifParser } = require(path.join(process.argv[2], 'node_modules', 'adif-parser-ts'));

const text = fs.readFileSync(process.argv[3], 'utf8');
const runs = Number(process.argv[4] || 5);
const wall = [];
const cpu = [];
let records = 0;
for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    const startCpu = process.cpuUsage();
    const parsed = AdifParser.parseAdi(text);
    const usedCpu = process.cpuUsage(startCpu);
    wall.push(Number(process.hrtime.bigint() - start) / 1e6);
    cpu.push((usedCpu.user + usedCpu.system) / 1e3);
    records = parsed.records ? parsed.records.length : 0;
}
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
console.log(`RESULT ${median(cpu).toFixed(1)} ${median(wall).toFixed(1)} ${records}`);
