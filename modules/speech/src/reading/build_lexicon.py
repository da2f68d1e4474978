#!/usr/bin/env python3
"""Builds the word table the speech module reads Chinese with.

Runs at build time only. Inputs are Debian's data files:
  - rime-data-terra-pinyin: readings with tone digits, mostly in traditional
    characters, weights on a few thousand lines;
  - python3-jieba's dict.txt: word frequencies (the data only).
The traditional entries are also entered under their simplified forms
(OpenCC's t2s, applied to the dictionary, never to a text being read), the
readings of both are merged, a few Taiwan readings are replaced by the
mainland standard ones, and words without a reading get one composed from
the words and characters that have one.

Output: one little-endian binary table, embedded in the module and read in
place (see lexicon.h for its layout).
"""
import argparse
import collections
import math
import struct
import subprocess
import sys
import tempfile

# Taiwan readings the terra data gives where the mainland standard differs.
MAINLAND = {
    '期': {'qi2': 'qi1'}, '企': {'qi4': 'qi3'}, '危': {'wei2': 'wei1'}, '究': {'jiu4': 'jiu1'},
    '微': {'wei2': 'wei1'}, '质': {'zhi2': 'zhi4'}, '質': {'zhi2': 'zhi4'}, '髮': {'fa3': 'fa4'},
    '发': {'fa3': 'fa4'}, '息': {'xi2': 'xi1'}, '惜': {'xi2': 'xi1'}, '昔': {'xi2': 'xi1'},
    '击': {'ji2': 'ji1'}, '擊': {'ji2': 'ji1'}, '绩': {'ji1': 'ji4'}, '績': {'ji1': 'ji4'},
    '迹': {'ji1': 'ji4'}, '跡': {'ji1': 'ji4'}, '寂': {'ji2': 'ji4'}, '携': {'xi1': 'xie2'},
    '攜': {'xi1': 'xie2'}, '穴': {'xue4': 'xue2'}, '癌': {'yan2': 'ai2'}, '亚': {'ya3': 'ya4'},
    '亞': {'ya3': 'ya4'}, '拥': {'yong3': 'yong1'}, '擁': {'yong3': 'yong1'}, '俱': {'ju1': 'ju4'},
    '综': {'zong4': 'zong1'}, '綜': {'zong4': 'zong1'}, '框': {'kuang1': 'kuang4'},
    '悄': {'qiao3': 'qiao1'}, '室': {'shi3': 'shi4'}, '播': {'bo4': 'bo1'}, '跌': {'die2': 'die1'},
    '帆': {'fan2': 'fan1'}, '识': {'shi4': 'shi2'}, '識': {'shi4': 'shi2'}, '夕': {'xi4': 'xi1'},
    '垃': {'le4': 'la1'}, '圾': {'se4': 'ji1'}, '档': {'dang3': 'dang4'}, '檔': {'dang3': 'dang4'},
    '暂': {'zhan4': 'zan4', 'zhan3': 'zan4'}, '暫': {'zhan4': 'zan4', 'zhan3': 'zan4'},
    '液': {'yi4': 'ye4'}, '和': {'han4': 'he2'}, '法': {'fa4': 'fa3'}, '崖': {'ai2': 'ya2'},
    '庇': {'bi3': 'bi4'}, '侵': {'qin3': 'qin1'}, '蜗': {'gua1': 'wo1'}, '蝸': {'gua1': 'wo1'},
    '寻': {'xin2': 'xun2'}, '尋': {'xin2': 'xun2'}, '溪': {'qi1': 'xi1'}, '研': {'yan4': 'yan2'},
    '骰': {'tou2': 'shai3'}, '蜕': {'shui4': 'tui4'}, '波': {'po1': 'bo1'},
    '谁': {'shui2': 'shei2'}, '誰': {'shui2': 'shei2'},
    '唯': {'wei3': 'wei2'}, '熟': {'shou2': 'shu2'}, '妃': {'pei4': 'fei1'}, '膝': {'qi1': 'xi1'},
}

# Readings of single characters as they are most often said on their own.
COMMON_READINGS = {'呢': 'ne5', '得': 'de5', '血': 'xue4', '吗': 'ma5', '吧': 'ba5', '啊': 'a5', '么': 'me5'}


def mainland(text, syllables):
    return [MAINLAND.get(c, {}).get(s, s) for c, s in zip(text, syllables)]


def is_han(c):
    o = ord(c)
    return 0x4E00 <= o <= 0x9FFF or 0x3400 <= o <= 0x4DBF or 0x20000 <= o <= 0x2FA1F or 0xF900 <= o <= 0xFAFF or c == '〇'


def read_terra(path):
    """(text, syllables, percent or None) for every line of Han characters."""
    entries = []
    started = False
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not started:
                started = line.strip() == '...'
                continue
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) < 2:
                continue
            text, syllables = fields[0], fields[1].split()
            if len(text) != len(syllables) or not all(is_han(c) for c in text):
                continue
            syllables = [s.replace('ü', 'v') for s in syllables]
            if not all(s[-1] in '12345' for s in syllables):
                syllables = [s if s[-1] in '12345' else s + '5' for s in syllables]
            weight = None
            if len(fields) >= 3 and fields[2].strip().endswith('%'):
                weight = float(fields[2].strip()[:-1])
            entries.append((text, syllables, weight))
    return entries


def read_jieba(path):
    freq = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and all(is_han(c) for c in parts[0]):
                freq[parts[0]] = freq.get(parts[0], 0) + int(parts[1])
    return freq


def convert(opencc, config, texts):
    """Each text through one OpenCC conversion, one line each."""
    with tempfile.NamedTemporaryFile('w', encoding='utf-8', suffix='.txt', delete=False) as f:
        f.write('\n'.join(texts) + '\n')
        name = f.name
    out = subprocess.run([opencc, '-c', config, '-i', name], check=True, capture_output=True).stdout
    lines = out.decode('utf-8').split('\n')[:len(texts)]
    if len(lines) != len(texts):
        sys.exit('opencc returned %d lines for %d' % (len(lines), len(texts)))
    return dict(zip(texts, lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--terra', required=True)
    parser.add_argument('--jieba', required=True)
    parser.add_argument('--opencc', default='opencc')
    parser.add_argument('--min-frequency', type=int, default=4)
    parser.add_argument('--out', required=True)
    args = parser.parse_args()

    terra = read_terra(args.terra)
    jieba = read_jieba(args.jieba)
    simplified = convert(args.opencc, 't2s.json', sorted({text for text, _, _ in terra}))

    # Character readings with the character they were given for: where
    # several traditional characters became one simplified character (發 and
    # 髮 -> 发), the readings of its usual traditional form (s2t) count first.
    char_candidates = collections.defaultdict(list)  # form -> [(reading, source, percent)]
    word_readings = collections.defaultdict(list)  # form -> readings, in the order met
    for text, syllables, weight in terra:
        syllables = mainland(text, syllables)
        reading = ' '.join(syllables)
        forms = [text] if simplified[text] == text else [text, simplified[text]]
        for form in forms:
            if len(form) != len(text):
                continue
            if len(form) == 1:
                char_candidates[form].append((reading, text, weight))
            elif reading not in word_readings[form]:
                word_readings[form].append(reading)
    usual_source = convert(args.opencc, 's2t.json', sorted(char_candidates))

    # How often each character is read each way inside words, from jieba.
    in_words = collections.defaultdict(lambda: collections.defaultdict(float))
    for word, readings in word_readings.items():
        f = jieba.get(word, 1)
        for c, s in zip(word, readings[0].split()):
            in_words[c][s] += f

    # Weights come from one source character, the usual traditional form
    # (種 for 种, or the character itself when it has no other form). Within
    # that source a reading without a weight is an ordinary one (100%).
    weighted_sources = {source for candidates in char_candidates.values()
                        for _, source, weight in candidates if weight is not None}
    char_reading = {}
    for c, candidates in char_candidates.items():
        # The usual traditional form's readings first: a simplified character
        # may also stand in terra for a rare character of its own (开 jian1).
        usual = ([entry for entry in candidates if entry[1] == usual_source[c]] +
                 [entry for entry in candidates if entry[1] == c and c != usual_source[c]]) or candidates
        # A simplified character's own weights describe it as the rare
        # character it also is (开 jian1 95%), so they do not count.
        authority = usual_source[c] if usual_source[c] in weighted_sources else None
        order = []
        percent = collections.defaultdict(float)
        for reading, source, weight in usual:
            if reading not in order:
                order.append(reading)
            if source == authority:
                percent[reading] = max(percent[reading], 100.0 if weight is None else weight)
        char_reading[c] = max(order, key=lambda r: (percent.get(r, 0.0), in_words[c].get(r, 0.0), -order.index(r)))

    # Particles and common characters whose most frequent reading in running
    # text is not the one the data ranks first.
    char_reading.update(COMMON_READINGS)

    words = {}  # text -> (reading syllables or None, annotated, frequency)
    for c, reading in char_reading.items():
        words[c] = (reading.split(), True, jieba.get(c, 1))
    # A word with several readings (不好 bu2 hao4 "dislike", bu4 hao3 "not
    # good") is read the way that agrees most with its characters' usual
    # readings; the first listed wins a tie.
    def agreement(word, reading):
        return sum(1 for c, s in zip(word, reading.split()) if char_reading.get(c) == s)

    for word, readings in word_readings.items():
        best = max(readings, key=lambda r: (agreement(word, r), -readings.index(r)))
        words[word] = (best.split(), True, jieba.get(word, 3))
    for word, f in jieba.items():
        if (f < args.min_frequency and word not in words) or len(word.encode('utf-8')) > 255:
            continue
        if word not in words:
            words[word] = (None, False, f)

    # Readings for words terra does not list: the fewest pieces among the
    # words and characters that have one.
    annotated = {w for w, (r, a, _) in words.items() if a}
    longest = max(len(w) for w in annotated)
    for word, (reading, ann, f) in list(words.items()):
        if reading is not None:
            continue
        n = len(word)
        best = [None] * (n + 1)
        best[0] = (0, [])
        for i in range(n):
            if best[i] is None:
                continue
            for j in range(i + 1, min(n, i + longest) + 1):
                piece = word[i:j]
                if piece in annotated:
                    candidate = (best[i][0] + 1, best[i][1] + words[piece][0])
                    if best[j] is None or candidate[0] < best[j][0]:
                        best[j] = candidate
        if best[n] is not None:
            words[word] = (best[n][1], False, f)

    total = sum(f for _, _, f in words.values())
    syllables = sorted({s for r, _, _ in words.values() if r for s in r})
    syllable_id = {s: i for i, s in enumerate(syllables)}
    if len(syllables) >= 0xFFFF or any(len(s) > 7 for s in syllables):
        sys.exit('syllable table does not fit')

    items = sorted(((w.encode('utf-8'), v) for w, v in words.items()), key=lambda item: item[0])
    text_blob = bytearray()
    reading_blob = []
    entries = bytearray()
    max_chars = 0
    for encoded, (reading, ann, f) in items:
        max_chars = max(max_chars, len(encoded.decode('utf-8')))
        text_offset = len(text_blob)
        text_blob += encoded
        if reading is None:
            reading_offset = 0xFFFFFFFF
        else:
            reading_offset = len(reading_blob)
            reading_blob += [syllable_id[s] for s in reading]
        cost = int(round(-math.log(f / total) * 256))
        flags = 1 if ann else 0
        entries += struct.pack('<IIHBB', text_offset, reading_offset, min(cost, 0xFFFF), len(encoded), flags)

    header_size = 40
    syllable_offset = header_size
    entry_offset = syllable_offset + 8 * len(syllables)
    reading_offset = entry_offset + len(entries)
    text_offset = reading_offset + 2 * len(reading_blob)
    unknown_cost = int(round(-math.log(0.5 / total) * 256))
    header = struct.pack('<4sIIIIIIIII', b'VMLX', 1, len(syllables), len(items), max_chars, unknown_cost,
                         entry_offset, reading_offset, text_offset, len(text_blob))
    assert len(header) == header_size
    with open(args.out, 'wb') as out:
        out.write(header)
        for s in syllables:
            out.write(s.encode('ascii').ljust(8, b'\0'))
        out.write(entries)
        out.write(struct.pack('<%dH' % len(reading_blob), *reading_blob))
        out.write(text_blob)
    print('lexicon: %d words, %d syllables, %d bytes' % (len(items), len(syllables),
          text_offset + len(text_blob)), file=sys.stderr)


if __name__ == '__main__':
    main()
