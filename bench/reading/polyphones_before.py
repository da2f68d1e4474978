#!/usr/bin/env python3
"""Share of characters eSpeak NG reads right on its own (the Mandarin voice
given Chinese characters, as before the reading front end), on the polyphone
table of tests/reading/polyphone_test.cpp.

eSpeak gives phonemes, not pinyin, so each reference syllable is spoken to
eSpeak as pinyin and its phonemes compared with what eSpeak made of the
character: the same sounds, and the same tone (a neutral tone on either side
matches any, and a third tone matches a rising one, since eSpeak applies
third-tone sandhi). The reader's own share is printed by the test itself.
    bench/reading/polyphones_before.py
Needs espeak-ng.
"""
import os
import re
import subprocess
src = open(os.path.join(os.path.dirname(__file__), '..', '..', 'tests', 'reading', 'polyphone_test.cpp'), encoding='utf-8').read()
table = re.findall(r'\{"([^"]+)",\s*"([^"]+)"\}', src)
def phon(text):
    out = subprocess.run(['espeak-ng','-v','cmn-latn-pinyin','-q','-x',text], capture_output=True).stdout.decode()
    sy = [s.strip() for s in re.split(r'_\|', out) if s.strip()]
    return [s for s in sy if s not in ('_','_:')]
def split_tone(p):
    p = p.replace("'", "").replace(',', '').strip('_ ')
    digits = ''.join(c for c in p if c.isdigit())
    seg = re.sub(r'\d', '', p)
    return seg, digits
contour = {'55':'1','35':'2','21':'3','214':'3','51':'4','11':'5','33':'5','53':'4'}
cache = {}
right = total = 0; skipped = 0
for text, reading in table:
    han = ''.join(c for c in text if '\u4e00' <= c <= '\u9fff')
    refs = reading.split()
    got = phon(han)
    if len(got) != len(refs):
        skipped += len(refs); continue
    for r, g in zip(refs, got):
        total += 1
        if r not in cache: cache[r] = phon(r)[0] if phon(r) else ''
        rseg, _ = split_tone(cache[r]); gseg, gd = split_tone(g)
        rt = r[-1]; gt = contour.get(gd, '?')
        tone_ok = rt == gt or rt == '5' or gt == '5' or (rt == '3' and gt == '2')
        if rseg == gseg and tone_ok: right += 1
print(f"eSpeak's own reading of the characters: {right}/{total} = {100*right/total:.1f}% (skipped {skipped} syllables of sentences eSpeak split differently)")
