// Scores the reader and pinyin-pro on a reading table
// (tests/reading/everyday_readings.tsv), category by category, and prints
// the table for the README. Run through compare_pinyin_pro.sh, which
// installs pinyin-pro for this comparison only.
//   node compare_pinyin_pro.js TABLE OUR_LINES
// OUR_LINES: what reading_table printed for TABLE.
//
// Text categories are scored per Han character: the syllable with its tone
// digit (neutral 5, ü as v); a reference "a/b" takes either. pinyin-pro
// leaves digits and signs as they are, so it is compared on the text
// categories only; normalisation is scored per case, for the reader alone,
// on the whole line.
'use strict';
const fs = require('fs');
const { pinyin } = require('pinyin-pro');
const version = require('pinyin-pro/package.json').version;

const [tablePath, linesPath] = process.argv.slice(2);
const isHan = (c) => /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\u3007]|[\u{20000}-\u{2fa1f}]/u.test(c);

const rows = fs.readFileSync(tablePath, 'utf8').split('\n')
  .filter((l) => l && !l.startsWith('#'))
  .map((l) => { const [category, part, text, reference] = l.split('\t'); return { category, part, text, reference }; });
const ours = fs.readFileSync(linesPath, 'utf8').split('\n').filter((l) => l).map((l) => l.split('\t')[2] ?? '');
if (ours.length !== rows.length) throw new Error(`${ours.length} lines for ${rows.length} rows`);

const matches = (reference, got) => reference.split('/').includes(got);
const theirs = (text) => {
  const syllables = pinyin(text, { toneType: 'num', type: 'array', v: true });
  return [...text].map((c, i) => [c, syllables[i]]).filter(([c]) => isHan(c))
    .map(([, s]) => (s ?? '').replace(/0$/, '5').replace(/ü/g, 'v'));
};

const score = {};
const misses = { ours: [], theirs: [] };
const tally = (key, part, right, total) => {
  for (const k of [`${key}|${part}`, `${key}|all`]) {
    score[k] ??= { right: 0, total: 0 };
    score[k].right += right;
    score[k].total += total;
  }
};
rows.forEach((row, i) => {
  if (row.category === 'normalisation') {
    const right = ours[i] === row.reference;
    tally('ours normalisation', row.part, right ? 1 : 0, 1);
    if (!right) misses.ours.push(`${row.part}\t${row.text}: ${row.reference} <- ${ours[i]}`);
    return;
  }
  const reference = row.reference.split(' ');
  const got = { ours: ours[i].split(' ').filter((t) => t && !t.startsWith('en:')), theirs: theirs(row.text) };
  for (const who of ['ours', 'theirs']) {
    let right = 0;
    reference.forEach((r, k) => { if (matches(r, got[who][k] ?? '')) right += 1; });
    tally(`${who} ${row.category}`, row.part, right, reference.length);
    tally(`${who} text`, row.part, right, reference.length);
    if (right < reference.length) misses[who].push(`${row.part}\t${row.text}: ${row.reference} <- ${got[who].join(' ')}`);
  }
});

const pct = (s) => (s ? `${(100 * s.right / s.total).toFixed(1)}% (${s.right}/${s.total})` : '-');
const categories = [...new Set(rows.map((r) => r.category))];
console.log(`| category | part | Vemora | pinyin-pro ${version} |`);
console.log('|---|---|---|---|');
for (const category of [...categories.filter((c) => c !== 'normalisation'), 'text', 'normalisation']) {
  for (const part of ['tune', 'held', 'all']) {
    const unit = category === 'normalisation' ? 'cases' : 'Han characters';
    const name = category === 'text' ? `all text categories (${unit})` : `${category} (${unit})`;
    console.log(`| ${name} | ${part} | ${pct(score[`ours ${category}|${part}`])} | ${pct(score[`theirs ${category}|${part}`])} |`);
  }
}
// SHOW_MISSES=tune lists the tuning rows only, so the held-out rows stay unseen.
if (process.env.SHOW_MISSES) {
  const shown = (list) => list.filter((m) => process.env.SHOW_MISSES !== 'tune' || m.startsWith('tune\t'));
  console.log('\nVemora wrong:\n' + shown(misses.ours).join('\n'));
  console.log(`\npinyin-pro wrong:\n` + shown(misses.theirs).join('\n'));
}
